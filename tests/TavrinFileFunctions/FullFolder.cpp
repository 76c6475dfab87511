/*
 * Builds a folder in which no new file can be created. mount() gives the calling thread a mount
 * namespace of its own, makes every mount in it private, and puts a tmpfs with 16 inodes on the
 * path. The constructor then writes the requested files, and takeEveryInode creates empty files
 * until the file system reports ENOSPC. Each step stops the ones after it on failure and leaves
 * its reason in m_failure. The destructor detaches the tmpfs only if it was mounted.
 */
#include "FullFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Formats "step: reason" from the current errno, so it must be called straight after the failing
// call, before anything else can change errno.
QString systemFailure(const char *step)
{
    return QStringLiteral("%1: %2").arg(
        QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

FullFolder::FullFolder(const QString &path, const QList<std::pair<QString, QByteArray>> &files)
    : m_path(QFile::encodeName(path))
{
    // On failure nothing is written and m_failure already holds the reason.
    if (!mount())
        return;
    for (const auto &[name, bytes] : files) {
        QFile file(path + QLatin1Char('/') + name);
        // A short write counts as a failure too. Returning here leaves the inodes free, so the
        // folder is not full and failure() is not empty.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            m_failure = file.errorString();
            return;
        }
    }
    // The result is not needed here: on failure, takeEveryInode has already set m_failure.
    takeEveryInode();
}

FullFolder::~FullFolder()
{
    // MNT_DETACH removes the mount even while files on it are still open.
    if (m_mounted)
        umount2(m_path.constData(), MNT_DETACH);
}

bool FullFolder::mount()
{
    // A namespace of this thread's own, whose mounts reach no other.
    if (unshare(CLONE_NEWNS) != 0) {
        m_failure = systemFailure("unshare(CLONE_NEWNS)");
        return false;
    }
    // Recursively marks every mount private, so mounts made below do not propagate to a namespace
    // that shares mounts with this one.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_failure = systemFailure("making the mounts private");
        return false;
    }
    // Sixteen inodes keep the fill loop short, and 1 MiB bounds the data. The tmpfs covers the
    // folder's own contents only inside this namespace.
    if (::mount("velmora-test", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
            "size=1m,nr_inodes=16,mode=0755")
        != 0) {
        m_failure = systemFailure("mounting a tmpfs");
        return false;
    }
    m_mounted = true;
    return true;
}

bool FullFolder::takeEveryInode()
{
    // The loop ends only by returning; the small inode count bounds it.
    for (int i = 0;; ++i) {
        const QByteArray name = m_path + "/taken-" + QByteArray::number(i);
        // O_EXCL makes each call create a new file, and so use a new inode, instead of reopening
        // an existing one.
        const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        // ENOSPC is the expected end, every inode taken. Any other errno is a real failure.
        if (errno == ENOSPC)
            return true;
        m_failure = systemFailure("taking the free inodes");
        return false;
    }
}
