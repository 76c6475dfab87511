#include "WidgetUtilities.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Halves rounding toward minus infinity, so that -1 gives -1, not 0.
int floorHalf(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

} // namespace

QPoint find_centred_position(const QWidget &widget)
{
    const QSize hint = widget.sizeHint();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    return { floorHalf(screen.width() - hint.width()), floorHalf(screen.height() - hint.height()) };
}
