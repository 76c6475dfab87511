#pragma once

#include <QtGlobal>

// Sums of squares of millions of counts outgrow 64 bits.
__extension__ typedef unsigned __int128 SquareSum;

// What a stretch of readings amounts to: its size, exact integer sums, extremes with
// their positions (the earliest where a value repeats) and the times of its first
// and last reading. The helpers compute from the exact sums, so a long stretch loses
// nothing to rounding before the final division.
struct StretchStatistics
{
    qsizetype count = 0;
    qint64 sum = 0;
    SquareSum sum_of_squares = 0;
    qint64 minimum = 0;
    qint64 maximum = 0;
    qsizetype minimum_at = -1;
    qsizetype maximum_at = -1;
    // Milliseconds, on the buffer's clock.
    qint64 first_time = 0;
    qint64 last_time = 0;

    // Counts one more reading in, at position `at`.
    void include(qint64 value, qsizetype at);

    qint64 duration() const { return last_time - first_time; }
    // NaN without readings.
    double mean() const;
    // Sample variance (n - 1); NaN for fewer than two readings.
    double variance() const;
    double standardDeviation() const;
    // Standard deviation over the square root of the count; NaN for fewer than two.
    double standardError() const;
    // 1 for pure counting (Poisson) noise; NaN for fewer than two readings or a mean
    // of zero, negative for a negative mean (zeroed counts).
    double varianceToMean() const;
};
