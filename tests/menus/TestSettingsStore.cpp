/*
 * Sets test mode and the organisation and application names, then moves the native user-scope
 * store into dir. It confirms the move by checking that a fresh QSettings file path lies under
 * dir.
 */
#include "TestSettingsStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

bool useTestSettingsStore(const QTemporaryDir &dir)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    if (!dir.isValid())
        return false;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    return QSettings().fileName().startsWith(dir.path());
}
