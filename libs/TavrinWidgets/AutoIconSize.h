#pragma once

#include <QSize>

#include <algorithm>

// The square icon that takes the given share of a button's shorter side, truncated
// to whole pixels.
inline QSize autoIconSize(const QSize &buttonSize, double share)
{
    const int side = static_cast<int>(std::min(buttonSize.width(), buttonSize.height()) * share);
    return { side, side };
}
