#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// A folder on a small tmpfs of its own whose every inode is taken: a file already in it
// can be rewritten, but no file can be added there, not even an unnamed temporary one.
// The tmpfs is mounted in a mount namespace of the calling thread alone, so that nothing
// outside the test sees it and it goes when the process ends, if not before.
class FullFolder
{
public:
    // Mounts the tmpfs on the existing, empty folder `path`, writes each file given
    // there, then takes the inodes that are left.
    FullFolder(const QString &path, const QList<std::pair<QString, QByteArray>> &files);
    ~FullFolder();

    FullFolder(const FullFolder &) = delete;
    FullFolder &operator=(const FullFolder &) = delete;

    // Empty when the folder is ready; otherwise why it could not be made.
    QString failure() const { return m_failure; }

private:
    bool mount();
    bool takeEveryInode();

    QByteArray m_path;
    bool m_mounted = false;
    QString m_failure;
};
