#pragma once

#include "Reading.h"

#include <atomic>
#include <chrono>

// The clock and the numbering of one run's readings. The wall time of every reading is
// the anchor's wall time plus the monotonic time since the anchor, so that a change of
// the system's clock during a run never makes a reading's time step back.
//
// Thread-safe: the measurement tasks of one run, one after another across re-plugs,
// number their readings through the same clock.
class ReadingClock
{
public:
    ReadingClock();
    // Anchored at a moment given on both clocks, so that the runs of several detectors
    // started at different times share one time line.
    explicit ReadingClock(const Stamp &anchor);

    // The stamp of the moment `monotonic`.
    Stamp stampOf(std::chrono::steady_clock::time_point monotonic) const;
    Stamp now() const { return stampOf(std::chrono::steady_clock::now()); }
    // The next reading of the run, taken at `arrived`.
    Reading reading(
        qint64 count, double temperature, std::chrono::steady_clock::time_point arrived);

private:
    const std::chrono::steady_clock::time_point m_anchor;
    const qint64 m_anchorWallMs;
    std::atomic<qint64> m_lastSeq = 0;
};
