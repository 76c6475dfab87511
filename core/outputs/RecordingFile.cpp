/*
 * Keeps one recording's file open unbuffered and appends batches of whole lines. Each append
 * checks that the file is still at its path, writes every byte, and syncs the data to the disk.
 * m_complete counts the bytes of appends that succeeded. A FileAccessError during an append
 * resizes the file back to that count before it is rethrown, so the file never keeps part of a
 * failed batch.
 */
#include "RecordingFile.h"

#include "FileAccess.h"
#include "FileAccessError.h"

#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace {

FileAccessError writeError(const QString &path, const QString &reason)
{
    return FileAccessError(QStringLiteral("Cannot write to %1: %2").arg(path, reason));
}

} // namespace

RecordingFile::RecordingFile(const QString &path)
    : m_path(path)
    , m_file(path)
{
    // With Unbuffered, each write goes straight to the operating system instead of waiting in
    // QFile's buffer, so the sync that follows covers every byte.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw file_access_error(QStringLiteral("Cannot open"), m_file);
}

// A file opened from a descriptor has no name of its own, so messages take the path.
RecordingFile::RecordingFile(const QString &path, int descriptor)
    : m_path(path)
{
    if (!m_file.open(
            descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        throw FileAccessError(QStringLiteral("Cannot open %1: %2").arg(path, m_file.errorString()));
}

void RecordingFile::append(const QByteArray &lines)
{
    try {
        checkStillThere();
        write(lines);
        sync();
    } catch (const FileAccessError &) {
        cutBackToLastAppend();
        throw;
    }
    // This count grows only after the sync has succeeded, so a later cut-back drops exactly the
    // failing append's lines and keeps every earlier one.
    m_complete += lines.size();
}

#ifdef Q_OS_UNIX
void RecordingFile::checkStillThere() const
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    if (::fstat(m_file.handle(), &held) != 0)
        throw writeError(path(), qt_error_string(errno));
    if (::stat(QFile::encodeName(path()).constData(), &named) != 0) {
        const int error = errno;
        // A missing entry means the path is gone; any other stat error is passed on with the
        // system's own text.
        if (error == ENOENT || error == ENOTDIR)
            throw writeError(
                path(), QStringLiteral("the file or its folder was removed or renamed"));
        throw writeError(path(), qt_error_string(error));
    }
    // A different device or inode at the path means a new file was put there while the old one is
    // still the one being written.
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        throw writeError(path(), QStringLiteral("another file has taken its place"));
}

void RecordingFile::sync()
{
    if (::fdatasync(m_file.handle()) != 0)
        throw writeError(path(), qt_error_string(errno));
}
#else
void RecordingFile::checkStillThere() const
{
    if (!QFileInfo::exists(path()))
        throw writeError(path(), QStringLiteral("the file or its folder was removed or renamed"));
}

void RecordingFile::sync()
{
    if (::_commit(m_file.handle()) != 0)
        throw writeError(path(), qt_error_string(errno));
}
#endif

void RecordingFile::write(const QByteArray &lines)
{
    // A short write is no error yet: writing the rest either succeeds or fails with the
    // operating system's reason.
    const char *data = lines.constData();
    qint64 left = lines.size();
    while (left > 0) {
        const qint64 written = m_file.write(data, left);
        // A return of zero counts as a failure too, so the loop cannot spin without making
        // progress.
        if (written <= 0)
            throw writeError(path(), m_file.errorString());
        data += written;
        left -= written;
    }
}

// Shrinking is allowed on a full disk and past a file-size limit alike.
void RecordingFile::cutBackToLastAppend()
{
    if (m_file.isOpen())
        m_file.resize(m_complete);
}
