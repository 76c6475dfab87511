#include "ReducedCurve.h"

#include "SignalBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Columns with at most this many samples keep all of them.
constexpr qsizetype FEW_SAMPLES = 4;
// Far beyond any screen, and still a whole number that rounds without overflow.
constexpr double PIXEL_LIMIT = 1e9;

// Whole-number positions in double that are safe to convert, however far the view
// has been zoomed or panned.
qsizetype clampedIndex(double value, qsizetype size)
{
    return static_cast<qsizetype>(std::clamp(value, -2.0, static_cast<double>(size) + 1.0));
}

double sampleX(qsizetype index)
{
    return static_cast<double>(index + 1);
}

} // namespace

int ReducedCurve::Scale::column(double x) const
{
    return qRound(std::clamp(pixel(x), -PIXEL_LIMIT, PIXEL_LIMIT));
}

QList<QPointF> ReducedCurve::points(const SignalBuffer &data, const Scale &scale)
{
    const qsizetype size = data.size();
    if (size == 0)
        return {};
    const SignalBuffer::Extremes whole = data.extremes(0, size - 1);
    std::vector<qsizetype> indices { 0, size - 1, whole.minimum_at, whole.maximum_at };

    // The samples a plot draws: x from lower to upper, and one more at either end.
    const qsizetype first
        = std::clamp(clampedIndex(std::ceil(scale.lower), size) - 2, qsizetype(0), size - 1);
    const qsizetype last
        = std::clamp(clampedIndex(std::floor(scale.upper), size), qsizetype(0), size - 1);
    const bool scaled = scale.upper > scale.lower && scale.width > 0;
    qsizetype begin = first;
    while (begin <= last) {
        qsizetype end = last;
        if (scaled) {
            // The last sample left of the column's right edge, settled against the
            // rounding itself.
            const int column = scale.column(sampleX(begin));
            const double edge = scale.lower
                + (column + 0.5 - scale.left) / scale.width * (scale.upper - scale.lower);
            end = std::clamp(clampedIndex(std::ceil(edge), size) - 2, begin, last);
            while (end > begin && scale.column(sampleX(end)) != column)
                --end;
            while (end < last && scale.column(sampleX(end + 1)) == column)
                ++end;
        }
        if (end - begin < FEW_SAMPLES) {
            for (qsizetype index = begin; index <= end; ++index)
                indices.push_back(index);
        } else {
            const SignalBuffer::Extremes extremes = data.extremes(begin, end);
            indices.insert(indices.end(), { begin, extremes.minimum_at, extremes.maximum_at, end });
        }
        begin = end + 1;
    }

    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    QList<QPointF> points;
    points.reserve(qsizetype(indices.size()));
    for (const qsizetype index : indices)
        points.append(QPointF(sampleX(index), static_cast<double>(data.at(index))));
    return points;
}
