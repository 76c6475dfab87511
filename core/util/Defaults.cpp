/*
 * Builds the log file's path in the platform's temporary folder from SOFTWARE_NAME.
 */
#include "Defaults.h"

#include <QDir>

QString Defaults::LOG_PATH()
{
    return QDir(QDir::tempPath()).filePath(SOFTWARE_NAME + QStringLiteral(".log"));
}
