#include "FileAccess.h"

#include <QFile>
#include <QSaveFile>

FileAccessError file_access_error(const QString &action, const QFileDevice &file)
{
    return FileAccessError(
        QStringLiteral("%1 %2: %3").arg(action, file.fileName(), file.errorString()));
}

void open_for_saving(QSaveFile &file)
{
    // The writer buffers in large chunks itself.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw file_access_error(QStringLiteral("Cannot open"), file);
}

void commit_saved(QSaveFile &file)
{
    if (!file.commit())
        throw file_access_error(QStringLiteral("Cannot save"), file);
}

void open_for_appending(QFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw file_access_error(QStringLiteral("Cannot open"), file);
}
