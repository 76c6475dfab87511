/*
 * Derives the spacing of a series of readings from their millisecond times. of() makes two passes
 * over time_ms: the first takes the median of all intervals, the second marks a new stretch at
 * each gap and averages the intervals close to the median into τ₀, counting the rest as irregular.
 * regular() builds the gapless case directly; stretchLength() and remark() read the stored starts.
 */
#include "ReadingIntervals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// The intervals are reordered.
double median(std::vector<qint32> &values)
{
    // For an even count the upper middle lands at the middle and the lower middle is the largest
    // value before it: {5, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return double(*middle);
    const qint32 below = *std::max_element(values.begin(), middle);
    return (double(below) + double(*middle)) / 2.0;
}

// Gaps of more than 24 days all count as one.
qint32 saturated(qint64 interval)
{
    // Clamping keeps the sign, so a backward step stays negative and a huge gap stays large.
    return qint32(std::clamp(interval, qint64(std::numeric_limits<qint32>::min()),
        qint64(std::numeric_limits<qint32>::max())));
}

} // namespace

ReadingIntervals ReadingIntervals::of(
    qsizetype count, const std::function<qint64(qsizetype)> &time_ms)
{
    ReadingIntervals found;
    found.m_readings = count;
    // Without readings there is no stretch at all, so gaps() is 0.
    if (count == 0)
        return found;
    found.m_starts.push_back(0);
    if (count < 2) {
        found.m_tau0_s = found.m_median_s = NOT_A_NUMBER;
        return found;
    }
    double median_ms = 0.0;
    {
        // The vector lives only in this block and is freed before the second pass.
        std::vector<qint32> intervals(size_t(count - 1));
        qint64 before = time_ms(0);
        for (qsizetype i = 1; i < count; ++i) {
            const qint64 now = time_ms(i);
            intervals[size_t(i - 1)] = saturated(now - before);
            before = now;
        }
        median_ms = median(intervals);
    }
    // Example: a median of 100 ms gives a tolerance of 26 ms and a gap threshold of 300 ms; a
    // median of 0 ms gives 1 ms and 2 ms.
    const double tolerance = IRREGULAR_TOLERANCE * median_ms + RESOLUTION_MS;
    const double gap = std::max(GAP_FACTOR * median_ms, median_ms + 2.0 * RESOLUTION_MS);
    // Readings faster than the times' resolution share their times: standing still
    // is a gap only where readings are clearly further apart than that.
    const bool still_is_gap = median_ms > 2.0 * RESOLUTION_MS;
    double regular_sum = 0.0;
    qsizetype regular = 0;
    // time_ms is asked again for each index, so it must give the same time on every call.
    qint64 previous = time_ms(0);
    for (qsizetype i = 1; i < count; ++i) {
        const qint64 now = time_ms(i);
        const auto interval = double(now - previous);
        previous = now;
        if (interval < 0.0 || (interval == 0.0 && still_is_gap) || interval > gap)
            found.m_starts.push_back(i);
        if (std::abs(interval - median_ms) > tolerance)
            continue;
        regular_sum += interval;
        ++regular;
    }
    found.m_median_s = median_ms / 1000.0;
    // With no interval near the median, as for intervals {0, 1000} (median 500, tolerance 126), τ₀
    // falls back to the median.
    found.m_tau0_s = regular > 0 ? regular_sum / double(regular) / 1000.0 : found.m_median_s;
    found.m_irregular_share = double(count - 1 - regular) / double(count - 1);
    return found;
}

ReadingIntervals ReadingIntervals::regular(qsizetype count, double tau0_s)
{
    ReadingIntervals found;
    found.m_readings = count;
    found.m_tau0_s = found.m_median_s = tau0_s;
    if (count > 0)
        found.m_starts.push_back(0);
    return found;
}

qsizetype ReadingIntervals::stretchLength(qsizetype stretch) const
{
    const auto index = size_t(stretch);
    // The last stretch ends at the last reading: starts {0, 40, 90} among 100 readings give
    // lengths 40, 50 and 10.
    const qsizetype end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_readings;
    return end - m_starts[index];
}

QString ReadingIntervals::remark() const
{
    QStringList parts;
    if (uneven())
        parts << QStringLiteral("%1 % of the intervals differ from \u03c4\u2080 = %2 s")
                     .arg(m_irregular_share * 100.0, 0, 'f', 1)
                     .arg(m_tau0_s, 0, 'g', 3);
    if (gaps() > 0)
        parts << QStringLiteral("%1 gap(s) longer than %2 \u03c4\u2080 split the readings into %3 "
                                "stretches, computed apart and combined")
                     .arg(gaps())
                     .arg(GAP_FACTOR, 0, 'g', 3)
                     .arg(m_starts.size());
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}
