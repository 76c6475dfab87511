/*
 * Computes running means of a SignalBuffer's counts for a plot. at() and windowSum() give one
 * window's mean and its exact integer sum, and curve() picks which readings in view get a point.
 * curve() first bounds the readings on a SampleAxis. It then either slides one sum along every
 * reading, or evaluates the last reading of each pixel column afresh through at().
 */
#include "RunningMean.h"

#include "SignalBuffer.h"

#include <algorithm>
#include <cmath>

namespace {

// Windows up to this long are summed reading by reading, faster than through the
// buffer's block sums.
constexpr qsizetype SHORT_WINDOW = 64;

} // namespace

double RunningMean::at(const SignalBuffer &data, qsizetype position, qsizetype window)
{
    return double(windowSum(data, position, window)) / double(window);
}

qint64 RunningMean::windowSum(const SignalBuffer &data, qsizetype position, qsizetype window)
{
    const qsizetype first = position - window + 1;
    // A long window goes through the buffer's summaries, whose cost depends little on the window's
    // length. first must not be negative, hence the caller's precondition window - 1 <= position.
    if (window > SHORT_WINDOW)
        return data.statistics(first, position).sum;
    qint64 sum = 0;
    for (qsizetype index = first; index <= position; ++index)
        sum += data.at(index);
    return sum;
}

RunningMean::Curve RunningMean::curve(const SignalBuffer &data, const ReducedCurve::Scale &scale,
    SampleAxis::Mode mode, qsizetype window)
{
    const qsizetype size = data.size();
    if (window < SHORTEST_WINDOW || size < window)
        return {};
    const SampleAxis axis(data, mode);
    // As the counts' curve: the readings in view and one more at either end.
    const qsizetype first = std::max(
        std::clamp(axis.firstAtOrAfter(scale.lower) - 1, qsizetype(0), size - 1), window - 1);
    const qsizetype last = std::clamp(axis.firstAfter(scale.upper), qsizetype(0), size - 1);
    // first was raised to window - 1, the first reading with a full window behind it, so first
    // exceeds last when the view ends before that reading.
    if (first > last)
        return {};
    const qsizetype readings = last - first + 1;
    const qsizetype columns = std::max(scale.width, 1);
    const bool scaled = scale.upper > scale.lower && scale.width > 0;

    Curve result;
    // Example: 800 readings in view over 100 columns each get a point; 801 switch to one point per
    // column.
    if (!scaled || readings <= EVERY_READING_PER_COLUMN * columns) {
        result.points.reserve(readings);
        qint64 sum = windowSum(data, first, window);
        result.points.append(QPointF(axis.x(first), double(sum) / double(window)));
        for (qsizetype index = first + 1; index <= last; ++index) {
            // Each step adds the reading that enters the window and subtracts the one at index -
            // window that leaves it, which is never below 0 since first >= window - 1.
            sum += data.at(index) - data.at(index - window);
            result.points.append(QPointF(axis.x(index), double(sum) / double(window)));
        }
        return result;
    }

    // The last reading left of each column's right edge, then the view's last one.
    result.points.reserve(columns + 2);
    result.points.append(QPointF(axis.x(first), at(data, first, window)));
    qsizetype previous = first;
    for (int column = 0; column < columns; ++column) {
        const double edge
            = scale.lower + (column + 0.5) / scale.width * (scale.upper - scale.lower);
        // The search starts from the previous point, so positions only move forward; a column with
        // no new reading left of its edge yields previous and is skipped.
        const qsizetype position
            = std::clamp(axis.firstAtOrAfter(edge, previous) - 1, previous, last);
        if (position == previous)
            continue;
        result.points.append(QPointF(axis.x(position), at(data, position, window)));
        previous = position;
    }
    if (previous != last)
        result.points.append(QPointF(axis.x(last), at(data, last, window)));
    // Example: 1000 readings drawn with 101 points give (1000 + 100) / 101 = 10, the rounded-up
    // 9.9.
    result.readings_per_point
        = (readings + result.points.size() - 1) / std::max<qsizetype>(result.points.size(), 1);
    return result;
}
