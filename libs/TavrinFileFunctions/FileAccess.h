#pragma once

#include "FileAccessError.h"

#include <QString>

class QFile;
class QFileDevice;
class QSaveFile;

// The error for a failed operation on the file: the action, the file's path and the
// operating system's reason, such as "Cannot write to /data/run.csv: File too large".
FileAccessError file_access_error(const QString &action, const QFileDevice &file);

// Opens a temporary file beside the target; nothing replaces the target before commit.
// False when no such file can be made there.
bool open_for_saving(QSaveFile &file);

// Each throws file_access_error when the operating system refuses.
// Moves the complete temporary file over the target.
void commit_saved(QSaveFile &file);
// Opens the file for writing from its start, creating it when missing.
void open_for_writing(QFile &file);
// Opens the file for writing at its end, creating it when missing.
void open_for_appending(QFile &file);
