/*
 * Keeps the newest outcomes of a pairing in time order, at most the capacity, numbering each by a
 * sequence that keeps counting as old ones leave; a position is its sequence less m_first. Each
 * run of BLOCK sequences, starting at a multiple of BLOCK, has a Summary: its counts, Welford mean
 * and squares, and its extremes with their sequences. summary() merges whole blocks and folds
 * single outcomes only at partial ends, so statistics() and points() take about one step per block
 * plus the ends.
 */
#include "RatioSeries.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Columns with at most this many outcomes keep all of them.
constexpr qsizetype FEW_OUTCOMES = 4;

} // namespace

void RatioSeries::Summary::include(const RatioPairing::Outcome &outcome, qint64 sequence)
{
    switch (outcome.result) {
    case RatioPairing::Result::Unpaired:
        ++unpaired;
        return;
    case RatioPairing::Result::ReferenceNotPositive:
        ++reference_not_positive;
        return;
    case RatioPairing::Result::Paired:
        break;
    }
    const double value = outcome.ratio;
    // The first pair sets both extremes; strict comparisons keep the earliest sequence on ties.
    if (pairs == 0 || value < minimum) {
        minimum = value;
        minimum_at = sequence;
    }
    if (pairs == 0 || value > maximum) {
        maximum = value;
        maximum_at = sequence;
    }
    // Welford's update: no sum of squares that loses the spread of values near 1.
    ++pairs;
    const double delta = value - mean;
    mean += delta / double(pairs);
    // E.g. 1 then 3: mean 1 and squares 0, then delta 2, mean 2 and squares 2 × (3 − 2) = 2.
    squares += delta * (value - mean);
}

void RatioSeries::Summary::merge(const Summary &other)
{
    unpaired += other.unpaired;
    reference_not_positive += other.reference_not_positive;
    if (other.pairs == 0)
        return;
    if (pairs == 0) {
        pairs = other.pairs;
        mean = other.mean;
        squares = other.squares;
        minimum = other.minimum;
        maximum = other.maximum;
        minimum_at = other.minimum_at;
        maximum_at = other.maximum_at;
        return;
    }
    // Chan's combination of two parts, the other one later.
    const double a = double(pairs);
    const double b = double(other.pairs);
    const double delta = other.mean - mean;
    mean += delta * b / (a + b);
    // E.g. {1, 3} (mean 2, squares 2) with {5}: delta 3, mean 2 + 3 × 1/3 = 3, squares 2 + 9 × 2 ×
    // 1/3 = 8, as for 1, 3 and 5 together.
    squares += other.squares + delta * delta * a * b / (a + b);
    pairs += other.pairs;
    if (other.minimum < minimum) {
        minimum = other.minimum;
        minimum_at = other.minimum_at;
    }
    if (other.maximum > maximum) {
        maximum = other.maximum;
        maximum_at = other.maximum_at;
    }
}

RatioSeries::RatioSeries(qsizetype capacity)
    : m_capacity(std::max(capacity, qsizetype(1)))
{ }

void RatioSeries::append(const RatioPairing::Outcome &outcome)
{
    // An outcome older than the newest is refused, which keeps times sorted for the
    // partition_point searches; equal times are taken.
    if (!m_outcomes.empty() && outcome.time < m_outcomes.back().time)
        return;
    m_outcomes.push_back(outcome);
    const qint64 added = sequence(size() - 1);
    // A sequence at a multiple of BLOCK opens a new summary; after clear() the first outcome is
    // sequence 0 and opens one.
    if (added % BLOCK == 0)
        m_summaries.emplace_back();
    m_summaries.back().include(outcome, added);
    if (size() > m_capacity)
        dropOldest();
}

void RatioSeries::clear()
{
    m_outcomes.clear();
    m_summaries.clear();
    m_first = 0;
    m_first_block = 0;
}

void RatioSeries::setCapacity(qsizetype capacity)
{
    m_capacity = std::max(capacity, qsizetype(1));
    while (size() > m_capacity)
        dropOldest();
}

void RatioSeries::dropOldest()
{
    m_outcomes.pop_front();
    ++m_first;
    // The oldest summary goes only once its block's last outcome has, so until then it still
    // counts outcomes already dropped; summary() never finds that block whole, as m_first is then
    // no multiple of BLOCK.
    if (m_first % BLOCK == 0) {
        m_summaries.pop_front();
        ++m_first_block;
    }
}

RatioSeries::Summary RatioSeries::summary(qsizetype first, qsizetype last) const
{
    Summary total;
    qsizetype position = first;
    while (position <= last) {
        const qint64 at = sequence(position);
        const qint64 blockStart = at - at % BLOCK;
        const qsizetype blockLast = qsizetype(blockStart + BLOCK - 1 - m_first);
        // A whole block: its summary. The oldest block may have lost outcomes at its
        // front and the newest may be filling; neither starts here whole.
        if (at == blockStart && blockLast <= last) {
            total.merge(m_summaries[size_t(at / BLOCK - m_first_block)]);
            position = blockLast + 1;
            continue;
        }
        const qsizetype stop = std::min(last, blockLast);
        for (; position <= stop; ++position)
            total.include(this->at(position), sequence(position));
    }
    return total;
}

RatioSeries::Statistics RatioSeries::statistics(double from, double to) const
{
    const qsizetype first = firstAtOrAfter(from);
    // firstAfter(to) - 1 is the last outcome at or before to; a range holding none gives all
    // counts zero.
    const qsizetype last = firstAfter(to) - 1;
    if (first > last)
        return {};
    const Summary found = summary(first, last);
    Statistics result;
    result.pairs = found.pairs;
    result.unpaired = found.unpaired;
    result.reference_not_positive = found.reference_not_positive;
    if (found.pairs == 0)
        return result;
    result.mean = found.mean;
    result.minimum = found.minimum;
    result.maximum = found.maximum;
    if (found.pairs < 2)
        return result;
    // Sample deviation over pairs - 1, and the mean's standard error as that over the square root
    // of pairs: squares 8 over 3 pairs give 2 and 1.155.
    result.standard_deviation = std::sqrt(found.squares / double(found.pairs - 1));
    result.standard_error = result.standard_deviation / std::sqrt(double(found.pairs));
    return result;
}

QList<QPointF> RatioSeries::points(const ReducedCurve::Scale &scale) const
{
    if (isEmpty())
        return {};
    const qsizetype count = size();
    // The outcomes a plot draws: those in view, and one more at either end.
    const qsizetype first = std::clamp(firstAtOrAfter(scale.lower) - 1, qsizetype(0), count - 1);
    const qsizetype last = std::clamp(firstAfter(scale.upper), qsizetype(0), count - 1);
    const bool scaled = scale.upper > scale.lower && scale.width > 0;
    const auto isPair = [this](qsizetype position) {
        return at(position).result == RatioPairing::Result::Paired;
    };
    std::vector<qsizetype> drawn;
    qsizetype begin = first;
    while (begin <= last) {
        qsizetype end = last;
        if (scaled) {
            // The last outcome in the first one's pixel column: galloping from the
            // first, as columns lie near one another, then halving.
            const int column = scale.column(seconds(at(begin).time));
            qsizetype low = begin;
            qsizetype step = 1;
            // Relies on times, and so columns, never decreasing; step doubles while the outcome it
            // reaches is still in the column.
            while (low + step <= last && scale.column(seconds(at(low + step).time)) <= column) {
                low += step;
                step *= 2;
            }
            // low + step lies past the column or past last, so the search runs from low to the
            // slot before it; middle rounds up so that low = middle always moves.
            qsizetype high = std::min(low + step - 1, last);
            while (low < high) {
                const qsizetype middle = low + (high - low + 1) / 2;
                if (scale.column(seconds(at(middle).time)) <= column)
                    low = middle;
                else
                    high = middle - 1;
            }
            end = low;
        }
        if (end - begin < FEW_OUTCOMES) {
            for (qsizetype position = begin; position <= end; ++position) {
                if (isPair(position))
                    drawn.push_back(position);
            }
            begin = end + 1;
            continue;
        }
        // Larger groups draw at most four pairs: the first and last, found by walking in from each
        // end (one exists as pairs > 0), and the lowest and highest, whose sequences become
        // positions by subtracting m_first.
        const Summary found = summary(begin, end);
        if (found.pairs > 0) {
            qsizetype firstPair = begin;
            while (!isPair(firstPair))
                ++firstPair;
            qsizetype lastPair = end;
            while (!isPair(lastPair))
                --lastPair;
            std::vector<qsizetype> column { firstPair, qsizetype(found.minimum_at - m_first),
                qsizetype(found.maximum_at - m_first), lastPair };
            // Sorted to keep points in time order, deduplicated so a pair that is both first and
            // lowest is drawn once.
            std::sort(column.begin(), column.end());
            column.erase(std::unique(column.begin(), column.end()), column.end());
            drawn.insert(drawn.end(), column.cbegin(), column.cend());
        }
        begin = end + 1;
    }
    QList<QPointF> points;
    points.reserve(qsizetype(drawn.size()));
    for (const qsizetype position : drawn)
        points.append(QPointF(seconds(at(position).time), at(position).ratio));
    return points;
}

qsizetype RatioSeries::firstAtOrAfter(double x) const
{
    // partition_point needs times in order, which append keeps; the result is the first outcome at
    // x or later, or size() when none is.
    return qsizetype(
        std::partition_point(m_outcomes.cbegin(), m_outcomes.cend(),
            [x](const RatioPairing::Outcome &outcome) { return seconds(outcome.time) < x; })
        - m_outcomes.cbegin());
}

qsizetype RatioSeries::firstAfter(double x) const
{
    // The first outcome strictly after x, so one less is the last at or before it.
    return qsizetype(
        std::partition_point(m_outcomes.cbegin(), m_outcomes.cend(),
            [x](const RatioPairing::Outcome &outcome) { return seconds(outcome.time) <= x; })
        - m_outcomes.cbegin());
}
