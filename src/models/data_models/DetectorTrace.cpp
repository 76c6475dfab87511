/*
 * Keeps detector readings in a bounded buffer and turns them into plot points. The buffer's times
 * are read as offsets from an epoch taken from the first reading kept. Every reading whose
 * sequence number is a multiple of MARK also records its full time in a deque of marks, which
 * dropLeftMarks trims as the buffer lets old readings go. firstAtOrAfter searches those marks,
 * then one gap between two of them, to find a reading by time. points uses it to find the readings
 * in view and reduces them per pixel column, either in one pass or by searching column by column.
 */
#include "DetectorTrace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace {

// Columns with at most this many readings keep all of them.
constexpr qsizetype FEW_READINGS = 4;
// Far beyond any plot's time, and still exact in a double.
constexpr double TIME_LIMIT = 1e15;

} // namespace

DetectorTrace::DetectorTrace(qsizetype capacity)
    : m_readings(capacity)
{ }

SignalBuffer::Append DetectorTrace::append(qint64 count, qint64 time)
{
    const bool first = m_readings.isEmpty();
    const SignalBuffer::Append appended = m_readings.append(count, time);
    // A reading the buffer did not keep changes neither the epoch nor the marks.
    if (appended != SignalBuffer::Append::Kept)
        return appended;
    // Only when the buffer was empty before this reading, so the epoch moves only when the trace
    // starts over.
    if (first)
        m_epoch = time;
    const qint64 sequence = m_readings.firstSequence() + m_readings.size() - 1;
    if (sequence % MARK == 0) {
        // Marks lie MARK sequence numbers apart, so only the front one's sequence is stored; mark
        // i belongs to m_first_mark + i·MARK.
        if (m_marks.empty())
            m_first_mark = sequence;
        m_marks.push_back(time);
    }
    // After the append, the buffer's first sequence may have moved on, leaving marks for readings
    // it no longer holds.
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
    // The hint must not lie after the reading sought: marks before the hint's mark are never
    // looked at.
    qsizetype low = std::clamp(
        qsizetype((m_readings.firstSequence() + hint - m_first_mark) / MARK), qsizetype(0), marks);
    qsizetype step = 1;
    // Doubling steps: after k steps low has moved 2^k − 1 marks, and the last step's span bounds
    // the partition point search below.
    while (low + step <= marks && m_marks[size_t(low + step - 1)] < time) {
        low += step;
        step *= 2;
    }
    const auto after = std::partition_point(m_marks.cbegin() + low,
        m_marks.cbegin() + std::min(low + step, marks),
        [time](qint64 marked) { return marked < time; });
    const qsizetype mark = qsizetype(after - m_marks.cbegin());
    // Only readings strictly between the mark before and the mark found are scanned; the mark's
    // own reading is not, its time being already known.
    const qsizetype from = mark == 0 ? 0 : markPosition(mark - 1) + 1;
    const qsizetype to = mark == qsizetype(m_marks.size()) ? size : markPosition(mark);
    std::array<qint32, MARK> counts {};
    std::array<qint64, MARK> times {};
    const qsizetype count = to - from;
    m_readings.copyReadings(from, count, counts.data(), times.data());
    // Ends as the time of the reading just before the one returned, starting from the mark before,
    // or 0 when there is none.
    qint64 before = mark == 0 ? 0 : m_marks[size_t(mark - 1)];
    for (qsizetype index = 0; index < count; ++index) {
        const qint64 at = m_epoch + times[size_t(index)];
        if (at >= time)
            return { from + index, at, before };
        before = at;
    }
    // Nothing lies at or after the time: the position is size, one past the end, with time 0.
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

// Gives the smallest whole millisecond whose seconds() is not below x. ceil gives a first guess,
// and the loops settle it against the rounding of seconds() itself.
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

// Gives the first millisecond strictly after x: where x falls exactly on millisecond t,
// timeAtOrAfter gives t and this gives t + 1.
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
    // The search for last starts from first, which lies before it, as the hint rule asks; both are
    // clamped so a view beyond either end still yields valid positions.
    const qsizetype last = std::clamp(
        firstAtOrAfter(timeAfter(scale.upper), first).position, qsizetype(0), size - 1);
    const bool scaled = scale.upper > scale.lower && scale.width > 0;
    std::vector<Sample> drawn;
    // Times found on the way, by position; the rest take a walk each.
    Times times;
    // With few readings per pixel column, or no usable scale, one pass takes every reading in
    // range; otherwise each column's start is found by searching the marks.
    if (!scaled || last - first < LINEAR_PER_COLUMN * qsizetype(scale.width))
        reduceInOnePass(scale, first, last, drawn, times);
    else
        reduceBySearch(scale, first, last, drawn, times);
    // The buffer's first and last readings and its overall lowest and highest are added whatever
    // the view, sorted to merge with drawn, which is in position order; unique then drops samples
    // taken twice.
    const SignalBuffer::Extremes whole = m_readings.extremes(0, size - 1);
    std::vector<Sample> ends { { 0, m_readings.at(0) }, { size - 1, m_readings.at(size - 1) },
        { whole.minimum_at, whole.minimum }, { whole.maximum_at, whole.maximum } };
    std::sort(ends.begin(), ends.end());
    std::vector<Sample> samples;
    samples.reserve(drawn.size() + ends.size());
    std::merge(
        drawn.cbegin(), drawn.cend(), ends.cbegin(), ends.cend(), std::back_inserter(samples));
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
    QList<QPointF> points;
    points.reserve(qsizetype(samples.size()));
    // Both in position order.
    auto known = times.cbegin();
    for (const Sample &sample : samples) {
        while (known != times.cend() && known->first < sample.position)
            ++known;
        const qint64 time = known != times.cend() && known->first == sample.position
            ? known->second
            : timeAt(sample.position);
        points.append(QPointF(seconds(time), double(sample.value)));
    }
    return points;
}

// Groups consecutive readings by the pixel column of their time. A group of at most FEW_READINGS
// is kept whole, a larger one as its first, lowest, highest and last, and ties keep the earliest.
// Without a usable scale every reading is in column 0, so the range becomes one group.
void DetectorTrace::reduceInOnePass(const ReducedCurve::Scale &scale, qsizetype first,
    qsizetype last, std::vector<Sample> &drawn, Times &times) const
{
    const qsizetype count = last - first + 1;
    std::vector<qint32> counts(static_cast<size_t>(count));
    std::vector<qint64> stamps(static_cast<size_t>(count));
    m_readings.copyReadings(first, count, counts.data(), stamps.data());
    const bool scaled = scale.upper > scale.lower && scale.width > 0;
    const auto columnOf = [&](qsizetype index) {
        return scaled ? scale.column(seconds(m_epoch + stamps[size_t(index)])) : 0;
    };
    const auto take = [&](qsizetype index) {
        drawn.push_back({ first + index, counts[size_t(index)] });
        times.emplace_back(first + index, m_epoch + stamps[size_t(index)]);
    };
    qsizetype begin = 0;
    while (begin < count) {
        const int column = columnOf(begin);
        qsizetype end = begin;
        qsizetype lowest = begin;
        qsizetype highest = begin;
        while (end + 1 < count && columnOf(end + 1) == column) {
            ++end;
            if (counts[size_t(end)] < counts[size_t(lowest)])
                lowest = end;
            if (counts[size_t(end)] > counts[size_t(highest)])
                highest = end;
        }
        if (end - begin < FEW_READINGS) {
            for (qsizetype index = begin; index <= end; ++index)
                take(index);
        } else {
            // Example: begin 10, lowest 17, highest 12 and end 30 become 10, 12, 17, 30; if the
            // lowest is the first reading, unique leaves three.
            std::vector<qsizetype> kept { begin, lowest, highest, end };
            std::sort(kept.begin(), kept.end());
            kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
            for (const qsizetype index : kept)
                take(index);
        }
        begin = end + 1;
    }
}

void DetectorTrace::reduceBySearch(const ReducedCurve::Scale &scale, qsizetype first,
    qsizetype last, std::vector<Sample> &drawn, Times &times) const
{
    const qsizetype size = m_readings.size();
    // The first reading of every column: the next column starts at the first reading
    // whose time rounds beyond this column, found from the column's edge and settled
    // against the rounding itself.
    std::vector<qsizetype> starts;
    starts.reserve(size_t(scale.width) + 2);
    // before is 0 here and unused: the first column has no previous column whose last reading
    // needs recording.
    Found begin { first, timeAt(first), 0 };
    while (begin.position <= last) {
        starts.push_back(begin.position);
        times.emplace_back(begin.position, begin.time);
        const int column = scale.column(seconds(begin.time));
        // The column's right border, half a pixel past its centre, converted back to seconds.
        const double edge
            = scale.lower + (column + 0.5 - scale.left) / scale.width * (scale.upper - scale.lower);
        qint64 beyond = qint64(
            std::floor(std::clamp(edge * MILLISECONDS_PER_SECOND, -TIME_LIMIT, TIME_LIMIT)));
        // Settles beyond on the first millisecond that column() places past this column, whatever
        // rounding the edge took.
        while (scale.column(seconds(beyond - 1)) > column)
            --beyond;
        while (scale.column(seconds(beyond)) <= column)
            ++beyond;
        begin = firstAtOrAfter(beyond, begin.position);
        if (begin.position == size)
            break;
        // The previous column's last reading.
        times.emplace_back(begin.position - 1, begin.before);
    }
    const std::vector<SignalBuffer::Extremes> extremes = m_readings.extremesOfRanges(starts, last);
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
}
