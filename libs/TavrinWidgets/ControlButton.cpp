/*
 * Builds a tool button with a minimum size that grows with its layout, and reports the mouse
 * entering and leaving it.
 */
#include "ControlButton.h"

ControlButton::ControlButton(
    const QIcon &icon, const QString &text, int height, int width, QWidget *parent)
    : QToolButton(parent)
{
    setIcon(icon);
    if (!text.isEmpty()) {
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setText(text);
    }
    setMinimumSize(width, height);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

void ControlButton::enterEvent(QEnterEvent *event)
{
    // Emitted before the base handling, with the tool tip current at that moment.
    emit mouse_enter(toolTip());
    QToolButton::enterEvent(event);
}

void ControlButton::leaveEvent(QEvent *event)
{
    emit mouse_leave();
    QToolButton::leaveEvent(event);
}
