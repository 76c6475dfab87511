/*
 * Accumulates a stretch's count, extremes and exact integer sums reading by reading, and derives
 * mean, variance and their ratios from those sums only when asked.
 */
#include "StretchStatistics.h"

#include <cmath>
#include <limits>

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

} // namespace

void StretchStatistics::include(qint64 value, qsizetype at)
{
    // Strict comparisons keep the earliest position of a repeated extreme; the first reading seeds
    // both.
    if (count == 0 || value < minimum) {
        minimum = value;
        minimum_at = at;
    }
    if (count == 0 || value > maximum) {
        maximum = value;
        maximum_at = at;
    }
    ++count;
    sum += value;
    // Negating in unsigned arithmetic gives the magnitude even of the lowest qint64, whose square
    // equals the value's square.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    sum_of_squares += SquareSum(magnitude) * SquareSum(magnitude);
}

double StretchStatistics::mean() const
{
    if (count == 0)
        return NOT_A_NUMBER;
    return double(sum) / double(count);
}

double StretchStatistics::variance() const
{
    if (count < 2)
        return NOT_A_NUMBER;
    // n * sum(x^2) - (sum x)^2 is exact in 128 bits and never negative, so only the
    // final division rounds.
    const auto n = SquareSum(count);
    const SquareSum magnitude = sum < 0 ? SquareSum(-sum) : SquareSum(sum);
    const SquareSum spread = n * sum_of_squares - magnitude * magnitude;
    return double(static_cast<long double>(spread)
        / (static_cast<long double>(count) * static_cast<long double>(count - 1)));
}

double StretchStatistics::standardDeviation() const
{
    return std::sqrt(variance());
}

double StretchStatistics::standardError() const
{
    return standardDeviation() / std::sqrt(double(count));
}

double StretchStatistics::varianceToMean() const
{
    // A zero sum means a zero mean, which would divide by zero.
    if (count < 2 || sum == 0)
        return NOT_A_NUMBER;
    return variance() / mean();
}
