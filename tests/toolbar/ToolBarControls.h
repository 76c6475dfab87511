#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class MainToolBar;

// The toolbar's controls by member name, for tables and readable failures.
namespace toolbar_controls {

// Every control whose enabled state the toolbar manages, in toolbar order.
extern const QStringList ALL;
// The enabled controls of the arrangements the toolbar passes through.
extern const QStringList NONE_LISTED;
extern const QStringList LISTED;
extern const QStringList CONNECTED;

QObject *member(const MainToolBar &view, const QString &name);
// Names of the enabled controls, in toolbar order.
QStringList enabled(const MainToolBar &view);

} // namespace toolbar_controls
