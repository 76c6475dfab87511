/*
 * The destructor switches back to the folder saved at construction. It runs before the members are
 * destroyed, so the temporary folder is removed only after the process has left it.
 */
#include "WorkingFolder.h"

#include <QFile>

WorkingFolder::~WorkingFolder()
{
    QDir::setCurrent(m_previous);
}

bool WorkingFolder::isValid() const
{
    return m_entered;
}

bool WorkingFolder::write(const QString &name, const QByteArray &bytes) const
{
    QFile file(m_dir.filePath(name));
    // A short write counts as failure: a file that opens but takes fewer bytes than given returns
    // false.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool WorkingFolder::writeLicenses() const
{
    return write(QStringLiteral("LICENSE.txt"), "Own licence\n")
        && write(QStringLiteral("THIRD-PARTY-LICENSES.txt"), "Third-party licences\n");
}
