/*
 * Computes order statistics, the mean and the total over stored nanosecond samples, converting
 * each result to milliseconds only at the end.
 */
#include "Durations.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

double milliseconds(double nanoseconds)
{
    return nanoseconds / 1e6;
}

} // namespace

double Durations::quantileMs(double q) const
{
    if (m_values.empty())
        return 0;
    std::vector<qint64> sorted = m_values;
    // The rank is ceil(q·n), clamped to 1..n, minus one: with 40 samples q = 0.9 picks index 35,
    // and with 5 samples the median picks index 2.
    const auto rank = size_t(std::clamp(std::ceil(q * double(sorted.size())), 1.0,
                          double(sorted.size())))
        - 1;
    // The selection runs on a copy, so a const object's stored order is untouched and repeated
    // queries stay valid.
    std::nth_element(sorted.begin(), sorted.begin() + qsizetype(rank), sorted.end());
    return milliseconds(double(sorted[rank]));
}

double Durations::meanMs() const
{
    return m_values.empty() ? 0 : totalMs() / double(m_values.size());
}

double Durations::totalMs() const
{
    return milliseconds(double(std::accumulate(m_values.begin(), m_values.end(), qint64(0))));
}
