/*
 * Checks or reads user-named files under a size bound and a regular-file test, throwing
 * FileAccessError with a readable reason. On Unix the file is opened without blocking and the
 * checks run through fstat on that descriptor, so they concern the very file read; elsewhere
 * QFileInfo checks the path before it is opened. Both read at most limit + 1 bytes and refuse any
 * surplus.
 */
#include "InputFile.h"

#include "FileAccessError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString sizeText(qint64 bytes)
{
    // Picks the largest unit that divides exactly: 4194304 gives "4 MiB", 65536 gives "64 KiB".
    if (bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

[[noreturn]] void refuse(const QString &what, const QString &path, const QString &problem)
{
    throw FileAccessError(QStringLiteral("Cannot read the %1 %2: %3").arg(what, path, problem));
}

void checkKind(const QString &path, const QString &what, bool regular, qint64 size, qint64 limit)
{
    if (!regular)
        refuse(what, path, QStringLiteral("it is not a regular file"));
    if (size > limit)
        refuse(what, path, QStringLiteral("it is larger than %1").arg(sizeText(limit)));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

namespace InputFile {

#ifdef Q_OS_UNIX

void check(const QString &path, const QString &what, qint64 limit)
{
    struct stat status
    {
    };
    // stat follows symbolic links, so a link to a regular file passes.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        refuse(what, path, systemError(errno));
    checkKind(path, what, S_ISREG(status.st_mode), status.st_size, limit);
}

QByteArray read(const QString &path, const QString &what, qint64 limit)
{
    // O_NONBLOCK keeps open from waiting on a FIFO without a writer, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int descriptor
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        refuse(what, path, systemError(errno));
    QFile file;
    // Once opened, QFile owns the descriptor and closes it on the later refusals; only a failed
    // open leaves it to be closed here.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        refuse(what, path, file.errorString());
    }
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0)
        refuse(what, path, systemError(errno));
    checkKind(path, what, S_ISREG(status.st_mode), status.st_size, limit);
    // The file may have grown since: never more than the bound is read.
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        refuse(what, path, QStringLiteral("it is larger than %1").arg(sizeText(limit)));
    return bytes;
}

#else

void check(const QString &path, const QString &what, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.exists())
        refuse(what, path, QStringLiteral("no such file"));
    checkKind(path, what, info.isFile(), info.size(), limit);
}

QByteArray read(const QString &path, const QString &what, qint64 limit)
{
    check(path, what, limit);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(what, path, file.errorString());
    // Reading one byte past the limit tells an oversized file from one exactly at the limit.
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        refuse(what, path, QStringLiteral("it is larger than %1").arg(sizeText(limit)));
    return bytes;
}

#endif

} // namespace InputFile
