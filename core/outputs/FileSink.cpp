/*
 * Opens a new or replaced output file for readings and writes rows to it as text lines, starting
 * with a header for CSV. openOutput refuses an existing file without overwrite, removes a symbolic
 * link rather than writing through it, and accepts only a regular file; FileSink then appends each
 * batch of rows in the file's format.
 */
#include "FileSink.h"

#include "FileAccessError.h"
#include "outputs/ReadingRecorder.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileAccessError exists(const QString &path)
{
    return FileAccessError(
        QStringLiteral("%1 exists already; add --overwrite to replace it.").arg(path));
}

FileAccessError refused(const QString &action, const QString &path, int error)
{
    return FileAccessError(QStringLiteral("%1 %2: %3").arg(action, path, qt_error_string(error)));
}

// A descriptor for writing the file at `path`, never reached through a symbolic link.
int openOutput(const QString &path, bool overwrite)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat found
    {
    };
    // lstat looks at the link itself, not at what it points to.
    if (::lstat(name.constData(), &found) == 0) {
        if (!overwrite)
            throw exists(path);
        // A link is removed, so the new file replaces the link and never truncates its target.
        if (S_ISLNK(found.st_mode) && ::unlink(name.constData()) != 0)
            throw refused(QStringLiteral("Cannot replace"), path, errno);
    }
    // A link made since the look above is refused rather than followed, and a named
    // pipe fails at once instead of waiting for a reader.
    const int flags
        = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (overwrite ? O_TRUNC : O_EXCL);
    const int descriptor = ::open(name.constData(), flags, 0666);
    // With O_EXCL, a file created since the lstat above is still refused as existing.
    if (descriptor < 0 && errno == EEXIST)
        throw exists(path);
    if (descriptor < 0)
        throw refused(QStringLiteral("Cannot open"), path, errno);
    // Checked on the open descriptor, so a device or pipe swapped in after the lstat is still
    // refused.
    if (::fstat(descriptor, &found) != 0 || !S_ISREG(found.st_mode)) {
        ::close(descriptor);
        throw FileAccessError(QStringLiteral("Cannot write to %1: not a regular file").arg(path));
    }
    return descriptor;
}

} // namespace

FileSink::FileSink(const QString &path, bool overwrite)
    : m_format(data_format(path))
    , m_file(path, openOutput(path, overwrite))
{
    // Only a CSV file starts with a header line.
    if (m_format != DataFormat::Csv)
        return;
    QByteArray header;
    ReadingRow::appendHeader(header);
    m_file.append(header);
}

qsizetype FileSink::write(std::span<const ReadingRow> rows)
{
    QByteArray lines;
    // Space for about 64 bytes a row, only an estimate; the array grows if rows are longer.
    lines.reserve(qsizetype(rows.size()) * 64);
    for (const ReadingRow &row : rows)
        row.appendLine(lines, m_format);
    m_file.append(lines);
    // Reports every row as written.
    return qsizetype(rows.size());
}

std::chrono::milliseconds FileSink::gatherTime() const
{
    return ReadingRecorder::WRITE_INTERVAL;
}
