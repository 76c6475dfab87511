#pragma once

#include "ReadingIntervals.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>
#include <stop_token>
#include <vector>

// The overlapping Allan deviation of a series of counts, at averaging times τ = m·τ₀ for
// m = 1, 2, 4, … while at least MIN_AVERAGES averages of m readings remain. Each point
// carries its equivalent degrees of freedom and a confidence interval from them.
//
// Stretches between gaps (see ReadingIntervals) are computed apart: their squared
// differences and their degrees of freedom add up, no difference spans a gap. The
// factors are shared out among the processor's cores.
class AllanDeviation
{
public:
    static constexpr qsizetype MIN_AVERAGES = 4;
    // The share of repeated measurements whose interval holds the true deviation: ±1 σ.
    static constexpr double CONFIDENCE = 0.683;

    struct Point
    {
        qint64 m = 0;
        double tau_s = 0.0;
        double adev = 0.0;
        // The confidence interval.
        double lo = 0.0;
        double hi = 0.0;
        // Equivalent degrees of freedom, for white noise, summed over the stretches.
        double edf = 0.0;
        // Overlapping differences summed.
        qint64 terms = 0;
    };

    // Empty when `stop` was requested before the end. `counts` hold as many values as
    // `intervals` has readings; std::invalid_argument otherwise.
    static std::optional<AllanDeviation> compute(std::span<const qint32> counts,
        const ReadingIntervals &intervals, std::stop_token stop = {});
    static std::optional<AllanDeviation> compute(std::span<const double> values,
        const ReadingIntervals &intervals, std::stop_token stop = {});

    // The equivalent degrees of freedom of the overlapping Allan variance of white noise
    // over `values` readings at factor m.
    static double whiteNoiseEdf(qint64 values, qint64 m);

    const std::vector<Point> &points() const { return m_points; }
    const ReadingIntervals &intervals() const { return m_intervals; }
    // The lowest point; none without points.
    std::optional<Point> minimum() const;
    // "best averaging time 12.8 s, σ = 3.1 counts"; empty without points.
    QString minimumText() const;

private:
    explicit AllanDeviation(const ReadingIntervals &intervals)
        : m_intervals(intervals)
    { }
    template <typename Sum, typename Value>
    static std::optional<AllanDeviation> run(
        std::span<const Value> values, const ReadingIntervals &intervals, std::stop_token stop);
    // The factors m with at least MIN_AVERAGES averages.
    static std::vector<qint64> factorsOf(const ReadingIntervals &intervals);
    // The point at factor m from the values' prefix sums; unfinished when stopped.
    template <typename Sum>
    static Point pointAt(const std::vector<Sum> &sums, const ReadingIntervals &intervals, qint64 m,
        std::stop_token stop);

    ReadingIntervals m_intervals;
    std::vector<Point> m_points;
};
