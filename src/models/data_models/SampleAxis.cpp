/*
 * Maps buffer positions to plot x and back. x() gives a position's x, and the searches find the
 * first position at or beyond a given x. Reading mode answers by arithmetic on whole numbers. Time
 * mode answers by a binary search over x() itself, so both directions agree. within() and
 * nearest() are built on those searches.
 */
#include "SampleAxis.h"

#include "SignalBuffer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double MILLISECONDS_PER_SECOND = 1000.0;

// A whole-number x as a position, held where the conversion is safe however far the
// view has been zoomed or panned.
qsizetype clampedIndex(double value, qsizetype size)
{
    // Bounding to -2..size+1 keeps a far-zoomed or far-panned x inside qsizetype before the
    // conversion; callers clamp again to 0..size.
    return static_cast<qsizetype>(std::clamp(value, -2.0, static_cast<double>(size) + 1.0));
}

} // namespace

double SampleAxis::x(qsizetype position) const
{
    if (m_mode == Mode::Reading)
        return static_cast<double>(position + 1);
    return static_cast<double>(m_data.timeAt(position)) / MILLISECONDS_PER_SECOND;
}

qsizetype SampleAxis::firstAtOrAfter(double x, qsizetype from) const
{
    const qsizetype size = m_data.size();
    // Position p has x = p + 1, so the first at or above x is ceil(x) - 1: x = 2.3 gives ceil 3
    // and position 2, whose x is 3.
    if (m_mode == Mode::Reading)
        return std::max(from, std::clamp(clampedIndex(std::ceil(x), size) - 1, qsizetype(0), size));
    return firstBeyond(from, [x](double at) { return at < x; });
}

qsizetype SampleAxis::firstAfter(double x) const
{
    const qsizetype size = m_data.size();
    // floor(x) is the first position whose x, floor(x) + 1, exceeds x: x = 2.3 gives position 2 (x
    // 3), and x = 3 gives position 3 (x 4).
    if (m_mode == Mode::Reading)
        return std::clamp(clampedIndex(std::floor(x), size), qsizetype(0), size);
    return firstBeyond(0, [x](double at) { return at <= x; });
}

template <typename Before> qsizetype SampleAxis::firstBeyond(qsizetype from, Before before) const
{
    // By x itself rather than by a time in milliseconds, so that the answer agrees
    // with x() to the last bit.
    qsizetype low = std::clamp(from, qsizetype(0), m_data.size());
    // The answer lies in from..size; size stands for no position at all.
    qsizetype high = m_data.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (before(this->x(middle)))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::optional<SampleAxis::Stretch> SampleAxis::within(double from, double to) const
{
    const qsizetype first = firstAtOrAfter(from);
    const qsizetype end = firstAfter(to);
    // Example in Reading mode: 2.5 to 4.2 gives first 2 and end 4, so the stretch is positions 2
    // and 3 (x 3 and 4).
    if (first >= end)
        return std::nullopt;
    return Stretch { first, end - 1 };
}

std::optional<qsizetype> SampleAxis::nearest(double x) const
{
    const qsizetype size = m_data.size();
    if (size == 0 || std::isnan(x))
        return std::nullopt;
    if (m_mode == Mode::Reading) {
        // Adding 0.5 before flooring sends a half to the later reading: x = 2.5 rounds to 3,
        // position 2.
        const double rounded = std::floor(x + 0.5);
        if (rounded < 1 || rounded > static_cast<double>(size))
            return std::nullopt;
        return static_cast<qsizetype>(rounded) - 1;
    }
    if (x < this->x(0) || x > this->x(size - 1))
        return std::nullopt;
    const qsizetype after = firstAtOrAfter(x);
    // Only when x equals the first reading's x, as an earlier x was refused above.
    if (after == 0)
        return after;
    const qsizetype before = after - 1;
    // A tie in distance keeps the earlier reading.
    return x - this->x(before) <= this->x(after) - x ? before : after;
}

QString SampleAxis::modeName(Mode mode)
{
    return mode == Mode::Time ? QStringLiteral("time") : QStringLiteral("reading");
}

SampleAxis::Mode SampleAxis::modeNamed(const QString &name)
{
    return name == QLatin1String("time") ? Mode::Time : Mode::Reading;
}
