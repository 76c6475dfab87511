#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>
#include <stop_token>
#include <vector>

// How often each count occurs among readings, in bins of whole counts, with what pure
// counting noise would give: the Poisson distribution at the mean of the absolute counts,
// or its normal approximation at large means. Absolute counts are the counts as given
// plus a shift: for the counts as shown, the console's zero offset plus the baseline the
// detector took off.
class CountHistogram
{
public:
    static constexpr qsizetype MAX_BINS = 200;
    // Above this absolute mean the normal approximation stands in for the Poisson law.
    static constexpr double NORMAL_FROM_MEAN = 1000.0;

    enum class Expectation { None, Poisson, Normal };

    struct Bin
    {
        // The counts from low to high, both included.
        qint64 low = 0;
        qint64 high = 0;
        qint64 readings = 0;
        // Readings that counting noise alone would put here; 0 without an expectation.
        double expected = 0.0;
    };

    // Empty when `stop` was requested. `shift` turns a count into an absolute count;
    // without it (baseline unknown) there is no expectation nor variance / mean.
    static std::optional<CountHistogram> of(
        std::span<const qint32> counts, std::optional<qint64> shift, std::stop_token stop = {});

    const std::vector<Bin> &bins() const { return m_bins; }
    qint64 binWidth() const { return m_width; }
    qsizetype readings() const { return m_readings; }
    Expectation expectation() const { return m_expectation; }
    // The mean of the absolute counts; NaN without a shift or readings.
    double absoluteMean() const { return m_absolute_mean; }
    // The variance over the mean of the absolute counts: 1 for pure counting noise. NaN
    // without a shift, with fewer than two readings or an absolute mean not above 0.
    double varianceToMean() const { return m_variance_to_mean; }
    // Why there is no expectation; empty when there is one.
    QString missingReason() const { return m_missing; }

private:
    void expect(double mean, qint64 shift);

    std::vector<Bin> m_bins;
    qint64 m_width = 1;
    qsizetype m_readings = 0;
    Expectation m_expectation = Expectation::None;
    double m_absolute_mean = 0.0;
    double m_variance_to_mean = 0.0;
    QString m_missing;
};
