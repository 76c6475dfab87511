#include "AutoSizeIconButton.h"

#include "AutoIconSize.h"
#include "InvalidValueError.h"

#include <QScopedValueRollback>
#include <QStyleOptionButton>

namespace {

double checkedScale(double scale)
{
    // Written so that NaN fails too.
    if (!(scale >= 0.0 && scale <= 1.0))
        throw InvalidValueError(QStringLiteral("Scale must be a float between 0 and 1."));
    return scale;
}

} // namespace

AutoSizeIconButton::AutoSizeIconButton(const QIcon &icon, double scale, QWidget *parent)
    : IconButton(icon, 15, parent)
    , m_scale(checkedScale(scale))
    , m_hintIconSize(iconSize())
{ }

QSize AutoSizeIconButton::sizeHint() const
{
    // The icon follows the button; a hint that followed the icon would let a layout
    // and the icon enlarge each other without end.
    const QScopedValueRollback hinting(m_hinting, true);
    return IconButton::sizeHint();
}

void AutoSizeIconButton::paintEvent(QPaintEvent *event)
{
    setIconSize(autoIconSize(size(), m_scale));
    IconButton::paintEvent(event);
}

void AutoSizeIconButton::resizeEvent(QResizeEvent *event)
{
    IconButton::resizeEvent(event);
    setIconSize(autoIconSize(size(), m_scale));
}

void AutoSizeIconButton::initStyleOption(QStyleOptionButton *option) const
{
    IconButton::initStyleOption(option);
    if (m_hinting)
        option->iconSize = m_hintIconSize;
}
