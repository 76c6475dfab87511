/*
 * Numbers one run's readings and stamps them: wall time is the anchor's wall time plus the
 * monotonic time since the anchor, e.g. 2.5 s after an anchor at wall 1000000 ms gives 1002500.
 */
#include "ReadingClock.h"

#include <QDateTime>

ReadingClock::ReadingClock()
    : m_anchor(std::chrono::steady_clock::now())
    , m_anchorWallMs(QDateTime::currentMSecsSinceEpoch())
{ }

ReadingClock::ReadingClock(const Stamp &anchor)
    : m_anchor(anchor.monotonic)
    , m_anchorWallMs(anchor.wall_ms)
{ }

Stamp ReadingClock::stampOf(std::chrono::steady_clock::time_point monotonic) const
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return { monotonic,
        m_anchorWallMs + duration_cast<milliseconds>(monotonic - m_anchor).count() };
}

Reading ReadingClock::reading(
    qint64 count, double temperature, std::chrono::steady_clock::time_point arrived)
{
    // Sequence numbers start at 1; zeroed starts equal to the count and the baseline empty, both
    // left for the caller to set.
    return { ++m_lastSeq, count, count, temperature, stampOf(arrived) };
}
