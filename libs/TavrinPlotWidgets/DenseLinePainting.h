#pragma once

#include <QPen>
#include <QPointF>
#include <QRect>
#include <QVector>

#include <optional>

class QPainter;

// Paints a line of a solid, opaque, square-capped pen at least two pixels wide
// without antialiasing, through points in the painter's device pixels, exactly as
// stroking it segment by segment between the rounded points would, within frame:
// the upright bars that points rounding to one pixel column make are filled as a
// few wide rectangles, and only the slanting segments that reach beyond the bars
// are stroked. Returns how many were, or nothing (and paints nothing) when a point
// cannot be rounded to a pixel. Safe on any thread, with a painter of that thread.
std::optional<qsizetype> paint_dense_line(
    QPainter &painter, const QVector<QPointF> &line, const QPen &pen, const QRect &frame);
