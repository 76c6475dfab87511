#include "ReducedCurve.h"

#include "SignalBuffer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// Columns with at most this many samples keep all of them.
constexpr qsizetype FEW_SAMPLES = 4;
// Far beyond any screen, and still a whole number that rounds without overflow.
constexpr double PIXEL_LIMIT = 1e9;

// A sample and its place in the buffer, ordered by place.
struct Sample
{
    qsizetype index = 0;
    qint64 value = 0;

    auto operator<=>(const Sample &other) const = default;
};

} // namespace

int ReducedCurve::Scale::column(double x) const
{
    return qRound(std::clamp(pixel(x), -PIXEL_LIMIT, PIXEL_LIMIT));
}

QList<QPointF> ReducedCurve::points(
    const SignalBuffer &data, const Scale &scale, SampleAxis::Mode mode)
{
    const qsizetype size = data.size();
    if (size == 0)
        return {};
    const SampleAxis axis(data, mode);
    // The samples a plot draws: x from lower to upper, and one more at either end.
    const qsizetype first
        = std::clamp(axis.firstAtOrAfter(scale.lower) - 1, qsizetype(0), size - 1);
    const qsizetype last = std::clamp(axis.firstAfter(scale.upper), qsizetype(0), size - 1);
    const bool scaled = scale.upper > scale.lower && scale.width > 0;
    // The first sample of every column; columns of few samples keep all of them.
    std::vector<qsizetype> starts;
    starts.reserve(size_t(std::max(scale.width, 0) + 2));
    qsizetype begin = first;
    while (begin <= last) {
        starts.push_back(begin);
        if (!scaled)
            break;
        // The last sample left of the column's right edge, settled against the
        // rounding itself.
        const int column = scale.column(axis.x(begin));
        const double edge = scale.lower
            + (column + 0.5 - scale.left) / scale.width * (scale.upper - scale.lower);
        qsizetype end = std::clamp(axis.firstAtOrAfter(edge, begin) - 1, begin, last);
        while (end > begin && scale.column(axis.x(end)) != column)
            --end;
        while (end < last && scale.column(axis.x(end + 1)) == column)
            ++end;
        begin = end + 1;
    }
    const std::vector<SignalBuffer::Extremes> extremes = data.extremesOfRanges(starts, last);

    // Column by column, so in ascending order but for repeats. The extremes come
    // with their values, which saves reading them again from all over the buffer.
    std::vector<Sample> drawn;
    drawn.reserve(size_t(FEW_SAMPLES) * starts.size());
    for (size_t column = 0; column < starts.size(); ++column) {
        const qsizetype from = starts[column];
        const qsizetype to = column + 1 < starts.size() ? starts[column + 1] - 1 : last;
        if (to - from < FEW_SAMPLES) {
            for (qsizetype index = from; index <= to; ++index)
                drawn.push_back({ index, data.at(index) });
            continue;
        }
        const SignalBuffer::Extremes &found = extremes[column];
        const Sample lowest { found.minimum_at, found.minimum };
        const Sample highest { found.maximum_at, found.maximum };
        const auto [earlier, later] = std::minmax(lowest, highest);
        drawn.insert(drawn.end(), { { from, data.at(from) }, earlier, later, { to, data.at(to) } });
    }

    const SignalBuffer::Extremes whole = data.extremes(0, size - 1);
    std::vector<Sample> ends { { 0, data.at(0) }, { size - 1, data.at(size - 1) },
        { whole.minimum_at, whole.minimum }, { whole.maximum_at, whole.maximum } };
    std::sort(ends.begin(), ends.end());
    std::vector<Sample> samples;
    samples.reserve(drawn.size() + ends.size());
    std::merge(drawn.begin(), drawn.end(), ends.begin(), ends.end(), std::back_inserter(samples));
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
    QList<QPointF> points;
    points.reserve(qsizetype(samples.size()));
    for (const Sample &sample : samples)
        points.append(QPointF(axis.x(sample.index), static_cast<double>(sample.value)));
    return points;
}
