#pragma once

#include <QByteArray>
#include <QString>

// Files the user names for the program to read (a CA file, a password file). Only a
// regular file of bounded size is taken: a FIFO or a device would block the program in
// open() or feed it without end, and a huge file would be read into memory.
namespace InputFile {

// A bundle of every public CA is about 200 KiB.
inline constexpr qint64 MAX_CA_FILE_BYTES = 4 * 1024 * 1024;
// An MQTT password is at most 65535 bytes.
inline constexpr qint64 MAX_PASSWORD_FILE_BYTES = 64 * 1024;

// Throws FileAccessError, naming `what` ("CA file") and the path, for a file that is
// missing, not a regular file or larger than `limit` bytes. Looks without opening it.
void check(const QString &path, const QString &what, qint64 limit);
// The file's bytes, after the same checks, made on the file as opened; opening never
// waits for a writer.
QByteArray read(const QString &path, const QString &what, qint64 limit);

} // namespace InputFile
