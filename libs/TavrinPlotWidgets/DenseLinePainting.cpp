#include "DenseLinePainting.h"

#include "BarUnion.h"

#include <QLine>
#include <QList>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Far beyond any screen, and still a whole number that rounds without overflow.
constexpr double PIXEL_LIMIT = 1e9;

// The points of the line that round to one pixel column, in their order.
struct PixelColumn
{
    int x = 0;
    int first = 0;
    int last = 0;
    int top = 0;
    int bottom = 0;
    int points = 0;
};

// Consecutive points grouped by the pixel column they round to, as QLineF::toLine
// rounds them; nothing when a point cannot be rounded to a pixel.
std::optional<std::vector<PixelColumn>> pixelColumns(const QVector<QPointF> &line)
{
    std::vector<PixelColumn> columns;
    for (const QPointF &point : line) {
        if (!(std::abs(point.x()) < PIXEL_LIMIT && std::abs(point.y()) < PIXEL_LIMIT))
            return std::nullopt;
        const QPoint pixel = point.toPoint();
        if (columns.empty() || columns.back().x != pixel.x()) {
            columns.push_back({ pixel.x(), pixel.y(), pixel.y(), pixel.y(), pixel.y(), 1 });
            continue;
        }
        PixelColumn &column = columns.back();
        column.last = pixel.y();
        column.top = std::min(column.top, pixel.y());
        column.bottom = std::max(column.bottom, pixel.y());
        ++column.points;
    }
    return columns;
}

// The pixels a stroke of a pen `width` pixels wide reaches beyond its end points:
// without antialiasing, a pixel is filled when its centre lies inside the stroke.
struct Footprint
{
    explicit Footprint(int width)
        : before(width / 2)
        , after((width - 1) / 2)
        , reach(width / 2.0 * std::sqrt(2.0) + 0.5)
    { }

    // Of a vertical stroke (or a dot) from row top to row bottom at column x.
    QRect bar(int x, int top, int bottom) const
    {
        return QRect(QPoint(x - before, top - before), QPoint(x + after, bottom + after));
    }

    // Whether every pixel a slanting stroke could fill is in the bars already. Such a
    // pixel's centre lies within half the pen's diagonal of the segment; `reach`
    // adds half a pixel to that for the rasteriser's rounding.
    bool isCovered(const BarUnion &bars, const QLine &line) const
    {
        const int left = int(std::ceil(std::min(line.x1(), line.x2()) - reach - 0.5));
        const int right = int(std::floor(std::max(line.x1(), line.x2()) + reach - 0.5));
        const int top = int(std::ceil(std::min(line.y1(), line.y2()) - reach - 0.5));
        const int bottom = int(std::floor(std::max(line.y1(), line.y2()) + reach - 0.5));
        for (int x = left; x <= right; ++x) {
            if (!bars.covers(x, top, bottom))
                return false;
        }
        return true;
    }

    const int before;
    const int after;
    const double reach;
};

} // namespace

std::optional<qsizetype> paint_dense_line(
    QPainter &painter, const QVector<QPointF> &line, const QPen &pen, const QRect &frame)
{
    const std::optional<std::vector<PixelColumn>> columns = pixelColumns(line);
    if (!columns)
        return std::nullopt;

    const Footprint footprint(int(pen.widthF()));
    QList<QRect> bars;
    for (const PixelColumn &column : *columns) {
        if (column.points > 1)
            bars.append(footprint.bar(column.x, column.top, column.bottom));
    }
    const BarUnion covered(frame, bars);
    QVector<QLine> slants;
    for (size_t index = 1; index < columns->size(); ++index) {
        const PixelColumn &from = (*columns)[index - 1];
        const PixelColumn &to = (*columns)[index];
        const QLine slant(from.x, from.last, to.x, to.first);
        if (!footprint.isCovered(covered, slant))
            slants.append(slant);
    }

    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLines(slants);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.color());
    painter.drawRects(covered.rectangles());
    return slants.size();
}
