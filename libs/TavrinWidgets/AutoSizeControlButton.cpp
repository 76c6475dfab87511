#include "AutoSizeControlButton.h"

#include "AutoIconSize.h"

#include <QScopedValueRollback>
#include <QStyleOptionToolButton>

QSize AutoSizeControlButton::sizeHint() const
{
    // The icon follows the button; a hint that followed the icon would let a layout
    // and the icon enlarge each other.
    const QScopedValueRollback hinting(m_hinting, true);
    return ControlButton::sizeHint();
}

void AutoSizeControlButton::paintEvent(QPaintEvent *event)
{
    setIconSize(autoIconSize(size(), iconShare));
    ControlButton::paintEvent(event);
}

void AutoSizeControlButton::resizeEvent(QResizeEvent *event)
{
    ControlButton::resizeEvent(event);
    setIconSize(autoIconSize(size(), iconShare));
}

void AutoSizeControlButton::initStyleOption(QStyleOptionToolButton *option) const
{
    ControlButton::initStyleOption(option);
    if (m_hinting)
        option->iconSize = autoIconSize(minimumSize(), iconShare);
}
