/*
 * Names the toolbar's controls so tests can compare lists of strings. member maps a name to the
 * view's pointer. enabled walks ALL in order and keeps the names whose control is enabled. The
 * three arrangement lists are subsets of ALL in the same order, so they can equal enabled()'s
 * output exactly.
 */
#include "ToolBarControls.h"

#include "BoundedSpinBox.h"
#include "views/MainToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QLabel>

namespace toolbar_controls {

const QStringList ALL { "search_action", "address_box", "connect_action", "precision_box",
    "baseline_spinbox", "auto_baseline_action", "temp_comp_action", "run_action" };
const QStringList NONE_LISTED { "search_action", "address_box" };
const QStringList LISTED { "search_action", "address_box", "connect_action" };
const QStringList CONNECTED { "connect_action", "precision_box", "baseline_spinbox",
    "auto_baseline_action", "temp_comp_action", "run_action" };

QObject *member(const MainToolBar &view, const QString &name)
{
    // Built on each call, so it reads the view's current pointers; an unknown name gives null.
    const QHash<QString, QObject *> members {
        { "search_action", view.search_action },
        { "address_box", view.address_box },
        { "connect_action", view.connect_action },
        { "precision_label", view.precision_label },
        { "precision_box", view.precision_box },
        { "baseline_label", view.baseline_label },
        { "baseline_spinbox", view.baseline_spinbox },
        { "auto_baseline_action", view.auto_baseline_action },
        { "temp_comp_action", view.temp_comp_action },
        { "run_action", view.run_action },
    };
    return members.value(name);
}

QStringList enabled(const MainToolBar &view)
{
    QStringList names;
    for (const QString &name : ALL) {
        const QObject *control = member(view, name);
        const auto *action = qobject_cast<const QAction *>(control);
        // Actions and widgets each keep their own enabled state, so each control is asked through
        // its own type.
        if (action ? action->isEnabled() : qobject_cast<const QWidget *>(control)->isEnabled())
            names << name;
    }
    return names;
}

} // namespace toolbar_controls
