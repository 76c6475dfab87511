#include "DetectorTrace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>

namespace {

// Columns with at most this many readings keep all of them.
constexpr qsizetype FEW_READINGS = 4;
// Far beyond any plot's time, and still exact in a double.
constexpr double TIME_LIMIT = 1e15;

// A reading and its place in the buffer, ordered by place.
struct Sample
{
    qsizetype position = 0;
    qint64 value = 0;

    auto operator<=>(const Sample &other) const = default;
};

} // namespace

DetectorTrace::DetectorTrace(qsizetype capacity)
    : m_readings(capacity)
{ }

SignalBuffer::Append DetectorTrace::append(qint64 count, qint64 time)
{
    const bool first = m_readings.isEmpty();
    const SignalBuffer::Append appended = m_readings.append(count, time);
    if (appended != SignalBuffer::Append::Kept)
        return appended;
    if (first)
        m_epoch = time;
    const qint64 sequence = m_readings.firstSequence() + m_readings.size() - 1;
    if (sequence % MARK == 0) {
        if (m_marks.empty())
            m_first_mark = sequence;
        m_marks.push_back(time);
    }
    dropLeftMarks();
    return appended;
}

void DetectorTrace::setCapacity(qsizetype capacity)
{
    m_readings.setCapacity(capacity);
    dropLeftMarks();
}

void DetectorTrace::dropLeftMarks()
{
    while (!m_marks.empty() && m_first_mark < m_readings.firstSequence()) {
        m_marks.pop_front();
        m_first_mark += MARK;
    }
}

DetectorTrace::Found DetectorTrace::firstAtOrAfter(qint64 time, qsizetype hint) const
{
    const qsizetype size = m_readings.size();
    // The first mark at or after the time; the reading sought lies after the mark
    // before it, at the latest on the mark itself. Galloping from the mark before
    // the hint finds it in a few steps when it lies near.
    const qsizetype marks = qsizetype(m_marks.size());
    qsizetype low = std::clamp(
        qsizetype((m_readings.firstSequence() + hint - m_first_mark) / MARK), qsizetype(0), marks);
    qsizetype step = 1;
    while (low + step <= marks && m_marks[size_t(low + step - 1)] < time) {
        low += step;
        step *= 2;
    }
    const auto after = std::partition_point(m_marks.cbegin() + low,
        m_marks.cbegin() + std::min(low + step, marks),
        [time](qint64 marked) { return marked < time; });
    const qsizetype mark = qsizetype(after - m_marks.cbegin());
    const qsizetype from = mark == 0 ? 0 : markPosition(mark - 1) + 1;
    const qsizetype to = mark == qsizetype(m_marks.size()) ? size : markPosition(mark);
    std::array<qint32, MARK> counts {};
    std::array<qint64, MARK> times {};
    const qsizetype count = to - from;
    m_readings.copyReadings(from, count, counts.data(), times.data());
    qint64 before = mark == 0 ? 0 : m_marks[size_t(mark - 1)];
    for (qsizetype index = 0; index < count; ++index) {
        const qint64 at = m_epoch + times[size_t(index)];
        if (at >= time)
            return { from + index, at, before };
        before = at;
    }
    if (to == size)
        return { size, 0, before };
    return { to, *after, before };
}

void DetectorTrace::copy(std::vector<qint32> &counts, std::vector<qint64> &times) const
{
    counts.resize(size_t(size()));
    times.resize(size_t(size()));
    m_readings.copyReadings(0, size(), counts.data(), times.data());
    for (qint64 &time : times)
        time += m_epoch;
}

qint64 DetectorTrace::timeAtOrAfter(double x)
{
    const double scaled = std::clamp(x * MILLISECONDS_PER_SECOND, -TIME_LIMIT, TIME_LIMIT);
    auto time = qint64(std::ceil(scaled));
    while (seconds(time - 1) >= x)
        --time;
    while (seconds(time) < x)
        ++time;
    return time;
}

qint64 DetectorTrace::timeAfter(double x)
{
    const double scaled = std::clamp(x * MILLISECONDS_PER_SECOND, -TIME_LIMIT, TIME_LIMIT);
    auto time = qint64(std::floor(scaled));
    while (seconds(time - 1) > x)
        --time;
    while (seconds(time) <= x)
        ++time;
    return time;
}

QList<QPointF> DetectorTrace::points(const ReducedCurve::Scale &scale) const
{
    const qsizetype size = m_readings.size();
    if (size == 0)
        return {};
    // The readings a plot draws: x from lower to upper, and one more at either end.
    const qsizetype first = std::clamp(
        firstAtOrAfter(timeAtOrAfter(scale.lower)).position - 1, qsizetype(0), size - 1);
    const qsizetype last = std::clamp(
        firstAtOrAfter(timeAfter(scale.upper), first).position, qsizetype(0), size - 1);
    const bool scaled = scale.upper > scale.lower && scale.width > 0;
    // The first reading of every column: the next column starts at the first reading
    // whose time rounds beyond this column, found from the column's edge and settled
    // against the rounding itself.
    std::vector<qsizetype> starts;
    std::vector<qint64> startTimes;
    // The time of the reading before each start, where it was found with it.
    std::vector<qint64> startBefore;
    starts.reserve(size_t(std::max(scale.width, 0) + 2));
    Found begin { first, timeAt(first), 0 };
    while (begin.position <= last) {
        starts.push_back(begin.position);
        startTimes.push_back(begin.time);
        startBefore.push_back(begin.before);
        if (!scaled)
            break;
        const int column = scale.column(seconds(begin.time));
        const double edge
            = scale.lower + (column + 0.5 - scale.left) / scale.width * (scale.upper - scale.lower);
        qint64 beyond = qint64(
            std::floor(std::clamp(edge * MILLISECONDS_PER_SECOND, -TIME_LIMIT, TIME_LIMIT)));
        while (scale.column(seconds(beyond - 1)) > column)
            --beyond;
        while (scale.column(seconds(beyond)) <= column)
            ++beyond;
        begin = firstAtOrAfter(beyond, begin.position);
        if (begin.position == size)
            break;
    }
    const std::vector<SignalBuffer::Extremes> extremes = m_readings.extremesOfRanges(starts, last);

    std::vector<Sample> drawn;
    drawn.reserve(size_t(FEW_READINGS) * starts.size());
    for (size_t column = 0; column < starts.size(); ++column) {
        const qsizetype from = starts[column];
        const qsizetype to = column + 1 < starts.size() ? starts[column + 1] - 1 : last;
        if (to - from < FEW_READINGS) {
            for (qsizetype position = from; position <= to; ++position)
                drawn.push_back({ position, m_readings.at(position) });
            continue;
        }
        const SignalBuffer::Extremes &found = extremes[column];
        const Sample lowest { found.minimum_at, found.minimum };
        const Sample highest { found.maximum_at, found.maximum };
        const auto [earlier, later] = std::minmax(lowest, highest);
        drawn.insert(drawn.end(),
            { { from, m_readings.at(from) }, earlier, later, { to, m_readings.at(to) } });
    }
    const SignalBuffer::Extremes whole = m_readings.extremes(0, size - 1);
    std::vector<Sample> ends { { 0, m_readings.at(0) }, { size - 1, m_readings.at(size - 1) },
        { whole.minimum_at, whole.minimum }, { whole.maximum_at, whole.maximum } };
    std::sort(ends.begin(), ends.end());
    std::vector<Sample> samples;
    samples.reserve(drawn.size() + ends.size());
    std::merge(
        drawn.cbegin(), drawn.cend(), ends.cbegin(), ends.cend(), std::back_inserter(samples));
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
    // Times of the columns' first and last readings came with finding the columns;
    // the rest take a walk each.
    const auto known = [&](qsizetype position) -> std::optional<qint64> {
        const auto start = std::lower_bound(starts.cbegin(), starts.cend(), position);
        if (start != starts.cend() && *start == position)
            return startTimes[size_t(start - starts.cbegin())];
        if (start != starts.cend() && start != starts.cbegin() && *start == position + 1)
            return startBefore[size_t(start - starts.cbegin())];
        return std::nullopt;
    };
    QList<QPointF> points;
    points.reserve(qsizetype(samples.size()));
    for (const Sample &sample : samples) {
        const std::optional<qint64> found = known(sample.position);
        const qint64 time = found ? *found : timeAt(sample.position);
        points.append(QPointF(seconds(time), double(sample.value)));
    }
    return points;
}
