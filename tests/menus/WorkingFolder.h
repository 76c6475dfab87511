#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh temporary folder that is the process's working folder for as long as it
// lives; the folder before it is restored afterwards.
class WorkingFolder
{
public:
    WorkingFolder() = default;
    ~WorkingFolder();

    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    bool isValid() const;
    QString path() const { return m_dir.path(); }
    bool write(const QString &name, const QByteArray &bytes) const;
    // Both licence files, each with a line of text.
    bool writeLicenses() const;

private:
    QString m_previous = QDir::currentPath();
    QTemporaryDir m_dir;
    bool m_entered = m_dir.isValid() && QDir::setCurrent(m_dir.path());
};
