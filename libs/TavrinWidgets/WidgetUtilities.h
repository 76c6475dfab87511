#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <initializer_list>

// Gives every widget, in order, the same tool tip and status tip.
template <typename... Widgets> void set_hover_tips(const QString &tip, Widgets *...widgets)
{
    for (QWidget *widget : std::initializer_list<QWidget *> { widgets... }) {
        widget->setToolTip(tip);
        widget->setStatusTip(tip);
    }
}

// The top-left point that centres the widget's size hint on the whole primary
// screen, in that screen's own coordinates.
QPoint find_centred_position(const QWidget &widget);
