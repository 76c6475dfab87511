/*
 * Opens and commits Qt files for the writers and turns each refusal into a FileAccessError naming
 * the action, the path and the reason. Only open_for_saving returns false instead, so that its
 * caller can fall back to writing in place.
 */
#include "FileAccess.h"

#include <QFile>
#include <QSaveFile>

FileAccessError file_access_error(const QString &action, const QFileDevice &file)
{
    return FileAccessError(
        QStringLiteral("%1 %2: %3").arg(action, file.fileName(), file.errorString()));
}

bool open_for_saving(QSaveFile &file)
{
    // The writer buffers in large chunks itself.
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void commit_saved(QSaveFile &file)
{
    if (!file.commit())
        throw file_access_error(QStringLiteral("Cannot save"), file);
}

void open_for_writing(QFile &file)
{
    // Truncate empties an existing file as soon as it opens.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw file_access_error(QStringLiteral("Cannot open"), file);
}

void open_for_appending(QFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw file_access_error(QStringLiteral("Cannot open"), file);
}
