#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>
#include <vector>

// Pairs the readings of a signal detector with those of a reference detector for
// their ratio. The two arrive at moments of their own, so each signal reading is
// paired with the reference reading nearest to it in time (the earlier one on a
// tie), provided it lies within half the reference's median interval between
// readings; otherwise the signal reading stays unpaired. Nothing is invented: a
// reference reading may serve several signal readings, and a signal reading without
// a near enough reference reading yields no ratio. A reference count at or below 0
// yields no ratio either.
//
// Each stream's times (milliseconds on one clock for both) must never decrease. A
// signal reading is settled once a reference reading at or after its time has come,
// or once the signal has gone WAIT_MS beyond it without one; the outcomes come out
// in the order of the signal readings.
class RatioPairing
{
public:
    // Intervals between reference readings whose median sets the reach of a pairing.
    static constexpr qsizetype MEDIAN_INTERVALS = 63;
    // How long a signal reading waits for a later reference reading.
    static constexpr qint64 WAIT_MS = 2000;

    enum class Result {
        Paired,
        // No reference reading near enough in time.
        Unpaired,
        // The nearest reference reading counted 0 or less.
        ReferenceNotPositive,
    };

    struct Outcome
    {
        // The signal reading's time.
        qint64 time = 0;
        // Signal count over reference count; only for Paired.
        double ratio = 0;
        Result result = Result::Paired;
    };

    void addSignal(qint64 time, qint64 count, std::vector<Outcome> &settled);
    void addReference(qint64 time, qint64 count, std::vector<Outcome> &settled);
    // Half the median interval of the recent reference readings: the furthest a pair
    // lies apart. None before the reference's second reading.
    std::optional<double> reach() const { return m_reach; }
    // Signal readings still waiting.
    qsizetype pending() const { return qsizetype(m_signal.size()); }

private:
    struct Sample
    {
        qint64 time = 0;
        qint64 count = 0;
    };

    void settle(std::vector<Outcome> &settled);
    Outcome outcomeOf(const Sample &signal, const Sample *earlier, const Sample *later) const;
    void updateReach();
    void trimReference();

    std::deque<Sample> m_signal;
    std::deque<Sample> m_reference;
    std::deque<qint64> m_intervals;
    std::optional<double> m_reach;
    std::optional<qint64> m_newest_signal;
};
