/*
 * Builds a histogram of integer counts and, given the shift to absolute counts, what pure counting
 * noise would put in each bin. of() finds the extremes, picks a bin width that keeps the bins at
 * or under MAX_BINS, sorts each reading into its bin while StretchStatistics sums them exactly,
 * then fills the expectation through expect(). Early returns still yield a histogram with
 * m_missing saying why; only a stop request yields none.
 */
#include "CountHistogram.h"

#include "StretchStatistics.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/poisson.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr qsizetype STOP_CHECK_EVERY = 1 << 20;

// The probability of an absolute count from `low` to `high`, both included.
double poissonBetween(const boost::math::poisson &law, qint64 low, qint64 high)
{
    // The Poisson law has no mass below 0, so a bin wholly below zero expects nothing.
    if (high < 0)
        return 0.0;
    // Subtracting P(X ≤ low − 1) keeps low inside the range; from low ≤ 0 on nothing lies below
    // it.
    const double below = low <= 0 ? 0.0 : boost::math::cdf(law, double(low - 1));
    return boost::math::cdf(law, double(high)) - below;
}

double normalBetween(const boost::math::normal &law, qint64 low, qint64 high)
{
    // Widening by half a count on each side lets the continuous law cover whole counts, and
    // neighbouring bins meet at the same half-integer without overlap.
    return boost::math::cdf(law, double(high) + 0.5) - boost::math::cdf(law, double(low) - 0.5);
}

} // namespace

std::optional<CountHistogram> CountHistogram::of(
    std::span<const qint32> counts, std::optional<qint64> shift, std::stop_token stop)
{
    CountHistogram histogram;
    histogram.m_readings = qsizetype(counts.size());
    histogram.m_absolute_mean = histogram.m_variance_to_mean = NOT_A_NUMBER;
    if (counts.empty()) {
        histogram.m_missing = QStringLiteral("No readings.");
        return histogram;
    }
    const auto [lowest, highest] = std::minmax_element(counts.begin(), counts.end());
    const qint64 span = qint64(*highest) - qint64(*lowest) + 1;
    // Example: counts 10 to 509 give span 500, width ceil(500 / 200) = 3 and ceil(500 / 3) = 167
    // bins; the last runs from 508 to 509, clipped at the highest count.
    histogram.m_width = (span + MAX_BINS - 1) / MAX_BINS;
    const qint64 bins = (span + histogram.m_width - 1) / histogram.m_width;
    histogram.m_bins.resize(size_t(bins));
    for (qint64 b = 0; b < bins; ++b) {
        Bin &bin = histogram.m_bins[size_t(b)];
        bin.low = *lowest + b * histogram.m_width;
        bin.high = std::min(bin.low + histogram.m_width - 1, qint64(*highest));
    }
    StretchStatistics figures;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (qsizetype(i) % STOP_CHECK_EVERY == 0 && stop.stop_requested())
            return std::nullopt;
        const qint64 count = counts[i];
        ++histogram.m_bins[size_t((count - *lowest) / histogram.m_width)].readings;
        figures.include(count, qsizetype(i));
    }
    if (!shift) {
        histogram.m_missing
            = QStringLiteral("The detector's baseline for these readings is not known.");
        return histogram;
    }
    // Only the mean moves with the shift; the variance stays the same.
    const double mean = figures.mean() + double(*shift);
    histogram.m_absolute_mean = mean;
    // The Poisson law needs a positive mean, and the ratio below divides by it.
    if (!(mean > 0.0)) {
        histogram.m_missing = QStringLiteral("The mean of the absolute counts is not above 0.");
        return histogram;
    }
    histogram.m_variance_to_mean = figures.variance() / mean;
    histogram.expect(mean, *shift);
    return histogram;
}

void CountHistogram::expect(double mean, qint64 shift)
{
    const auto readings = double(m_readings);
    // Beyond NORMAL_FROM_MEAN, the normal law with standard deviation √mean, the Poisson's own
    // spread, stands in.
    if (mean > NORMAL_FROM_MEAN) {
        const boost::math::normal law(mean, std::sqrt(mean));
        for (Bin &bin : m_bins)
            bin.expected = readings * normalBetween(law, bin.low + shift, bin.high + shift);
        m_expectation = Expectation::Normal;
        return;
    }
    const boost::math::poisson law(mean);
    for (Bin &bin : m_bins)
        bin.expected = readings * poissonBetween(law, bin.low + shift, bin.high + shift);
    m_expectation = Expectation::Poisson;
}
