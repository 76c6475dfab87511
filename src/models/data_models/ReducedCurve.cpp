#include "ReducedCurve.h"

#include "SignalBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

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

qsizetype ReducedCurve::column(double x, double lower, double upper, int columns)
{
    const double scaled = std::floor((x - lower) / (upper - lower) * columns);
    const double clamped = std::clamp(scaled, -1.0, static_cast<double>(columns));
    // A sample exactly on the upper edge is drawn in the last column.
    return x == upper ? columns - 1 : static_cast<qsizetype>(clamped);
}

QList<QPointF> ReducedCurve::points(
    const SignalBuffer &data, double lower, double upper, int columns)
{
    const qsizetype size = data.size();
    if (size == 0)
        return {};
    const SignalBuffer::Extremes whole = data.extremes(0, size - 1);
    std::vector<qsizetype> indices { 0, size - 1, whole.minimum_at, whole.maximum_at };

    // Samples at x = index + 1 lie in the view for first <= index <= last.
    const qsizetype first = std::max<qsizetype>(0, clampedIndex(std::ceil(lower), size) - 1);
    const qsizetype last = std::min(size - 1, clampedIndex(std::floor(upper), size) - 1);
    for (const qsizetype outside : { first - 1, last + 1 }) {
        if (outside >= 0 && outside < size)
            indices.push_back(outside);
    }

    if (first <= last) {
        indices.push_back(first);
        indices.push_back(last);
        if (!(upper > lower) || last - first + 1 <= 2 * qsizetype(columns)) {
            for (qsizetype index = first; index <= last; ++index)
                indices.push_back(index);
        } else {
            // Walk the columns in order; each starts where the previous one ended.
            qsizetype begin = first;
            while (begin <= last) {
                const qsizetype current = column(sampleX(begin), lower, upper, columns);
                const double edge = lower + (upper - lower) * double(current + 1) / columns;
                qsizetype end
                    = std::clamp(clampedIndex(std::ceil(edge), size) - 1, begin + 1, last + 1);
                // Floating-point edges: settle the end against the column rule itself.
                while (
                    end > begin + 1 && column(sampleX(end - 1), lower, upper, columns) != current)
                    --end;
                while (end <= last && column(sampleX(end), lower, upper, columns) == current)
                    ++end;
                const SignalBuffer::Extremes extremes = data.extremes(begin, end - 1);
                indices.push_back(extremes.minimum_at);
                indices.push_back(extremes.maximum_at);
                begin = end;
            }
        }
    }

    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    QList<QPointF> points;
    points.reserve(qsizetype(indices.size()));
    for (const qsizetype index : indices)
        points.append(QPointF(sampleX(index), static_cast<double>(data.at(index))));
    return points;
}
