#pragma once

#include "RatioPairing.h"
#include "ReducedCurve.h"

#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <deque>
#include <limits>

// The settled outcomes of a ratio, one per signal reading in time order: the most
// recent capacity() of them, each at its signal reading's time (milliseconds, shown as
// seconds). Kept with summaries per block of BLOCK outcomes (count, mean and sum of
// squared deviations of the ratios, extremes and where they lie, outcomes without a
// ratio), so that the statistics and the pixel-column extremes of any stretch take
// a block's worth of steps at either end and one step per block between.
class RatioSeries
{
public:
    static constexpr qsizetype BLOCK = 64;
    static constexpr double MILLISECONDS_PER_SECOND = 1000.0;

    // The ratios of a stretch and what it holds without one.
    struct Statistics
    {
        qsizetype pairs = 0;
        qsizetype unpaired = 0;
        qsizetype reference_not_positive = 0;
        double mean = std::numeric_limits<double>::quiet_NaN();
        // Sample standard deviation (n - 1); NaN for fewer than two ratios.
        double standard_deviation = std::numeric_limits<double>::quiet_NaN();
        // The standard deviation over the square root of the number of ratios.
        double standard_error = std::numeric_limits<double>::quiet_NaN();
        double minimum = std::numeric_limits<double>::quiet_NaN();
        double maximum = std::numeric_limits<double>::quiet_NaN();
    };

    explicit RatioSeries(qsizetype capacity);

    qsizetype size() const { return qsizetype(m_outcomes.size()); }
    qsizetype capacity() const { return m_capacity; }
    bool isEmpty() const { return m_outcomes.empty(); }
    // Outcome at position, 0 being the oldest kept.
    const RatioPairing::Outcome &at(qsizetype position) const
    {
        return m_outcomes[size_t(position)];
    }
    static double seconds(qint64 time) { return double(time) / MILLISECONDS_PER_SECOND; }

    // Outcomes come in time order; an earlier one than the newest is dropped.
    void append(const RatioPairing::Outcome &outcome);
    void clear();
    // Keeps the newest min(size(), capacity) outcomes.
    void setCapacity(qsizetype capacity);

    // Of the outcomes whose time, in seconds, lies from `from` to `to`, both included.
    Statistics statistics(double from, double to) const;
    // The few ratios that draw the same line as all of them at the scale's pixel
    // columns, x in seconds: per column its first, lowest, highest and last, and one
    // more at either end of the view.
    QList<QPointF> points(const ReducedCurve::Scale &scale) const;

private:
    struct Summary
    {
        qsizetype pairs = 0;
        qsizetype unpaired = 0;
        qsizetype reference_not_positive = 0;
        double mean = 0;
        // Sum of squared deviations from the mean.
        double squares = 0;
        double minimum = 0;
        double maximum = 0;
        // Sequence numbers; the earliest where a value repeats.
        qint64 minimum_at = -1;
        qint64 maximum_at = -1;

        void include(const RatioPairing::Outcome &outcome, qint64 sequence);
        void merge(const Summary &other);
    };

    // The outcome of position `position` has the sequence number m_first + position;
    // summary i covers the sequence numbers from (m_first_block + i) * BLOCK on.
    qint64 sequence(qsizetype position) const { return m_first + position; }
    void dropOldest();
    // Of positions first to last, both included.
    Summary summary(qsizetype first, qsizetype last) const;
    // The first position whose time in seconds is at least `x` (or exceeds it).
    qsizetype firstAtOrAfter(double x) const;
    qsizetype firstAfter(double x) const;

    qsizetype m_capacity = 0;
    std::deque<RatioPairing::Outcome> m_outcomes;
    std::deque<Summary> m_summaries;
    qint64 m_first = 0;
    qint64 m_first_block = 0;
};
