/*
 * Each add pushes its reading and settles the signal readings it can, oldest first, against the
 * reference queue. It then trims reference readings that no signal reading, pending or yet to
 * come, can pair with. Intervals between successive reference readings feed a sliding window whose
 * median sets m_reach.
 */
#include "RatioPairing.h"

#include <algorithm>
#include <cstdlib>

void RatioPairing::addSignal(qint64 time, qint64 count, std::vector<Outcome> &settled)
{
    m_signal.push_back({ time, count });
    m_newest_signal = time;
    settle(settled);
    trimReference();
}

void RatioPairing::addReference(qint64 time, qint64 count, std::vector<Outcome> &settled)
{
    // The first reference reading has no interval, so the reach stays none until the second.
    if (!m_reference.empty()) {
        m_intervals.push_back(time - m_reference.back().time);
        if (qsizetype(m_intervals.size()) > MEDIAN_INTERVALS)
            m_intervals.pop_front();
        updateReach();
    }
    m_reference.push_back({ time, count });
    settle(settled);
    trimReference();
}

void RatioPairing::settle(std::vector<Outcome> &settled)
{
    while (!m_signal.empty()) {
        const Sample &signal = m_signal.front();
        // Measured on the signal's own clock: a front reading 2500 ms older than the newest signal
        // reading settles even with no reference reading at all.
        const bool waitedOut = *m_newest_signal - signal.time > WAIT_MS;
        const auto later = std::lower_bound(m_reference.cbegin(), m_reference.cend(), signal.time,
            [](const Sample &sample, qint64 time) { return sample.time < time; });
        const bool hasLater = later != m_reference.cend();
        // Without a reach a reading waits out the full WAIT_MS and then comes out Unpaired.
        if (!waitedOut && (!hasLater || !m_reach))
            return;
        const Sample *earlier = later != m_reference.cbegin() ? &*std::prev(later) : nullptr;
        settled.push_back(outcomeOf(signal, earlier, hasLater ? &*later : nullptr));
        m_signal.pop_front();
    }
}

RatioPairing::Outcome RatioPairing::outcomeOf(
    const Sample &signal, const Sample *earlier, const Sample *later) const
{
    const Sample *nearest = earlier;
    // Only a strictly nearer later reading wins, so a signal at 1000 between references at 900 and
    // 1100 pairs with 900.
    if (later && (!nearest || later->time - signal.time < signal.time - nearest->time))
        nearest = later;
    if (!m_reach || !nearest || double(std::abs(nearest->time - signal.time)) > *m_reach)
        return { signal.time, 0, Result::Unpaired };
    if (nearest->count <= 0)
        return { signal.time, 0, Result::ReferenceNotPositive };
    return { signal.time, double(signal.count) / double(nearest->count), Result::Paired };
}

void RatioPairing::updateReach()
{
    std::vector<qint64> intervals(m_intervals.cbegin(), m_intervals.cend());
    // For an even count nth_element leaves the upper middle at middle and the largest before it is
    // the lower middle: intervals 90, 100, 110, 120 give (110 + 100) / 2 = 105, a reach of 52.5.
    const auto middle = intervals.begin() + qsizetype(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    double median = double(*middle);
    if (intervals.size() % 2 == 0)
        median = (median + double(*std::max_element(intervals.begin(), middle))) / 2;
    m_reach = median / 2;
}

void RatioPairing::trimReference()
{
    // What signal readings still to settle or still to come can need: the last
    // reference reading before them and every one after. A signal reading older than
    // the reference's newest by more than the wait would be settled already.
    qint64 bound = m_reference.empty() ? 0 : m_reference.back().time - WAIT_MS;
    if (!m_signal.empty())
        bound = std::max(bound, m_signal.front().time);
    else if (m_newest_signal)
        bound = std::max(bound, *m_newest_signal);
    // At least one reading stays, and the front goes only when the next is also at or before
    // bound, so the last one at or before it remains as the earlier candidate.
    while (m_reference.size() >= 2 && m_reference[1].time <= bound)
        m_reference.pop_front();
}
