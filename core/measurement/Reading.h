#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <chrono>
#include <optional>

// When something happened, on the two clocks of a run: the monotonic clock, which
// orders and spaces the readings, and the wall clock derived from it through the run's
// one anchor, so that within a run neither ever steps back.
struct Stamp
{
    std::chrono::steady_clock::time_point monotonic {};
    qint64 wall_ms = 0; // milliseconds since the epoch
};

// One reading of the detector, made once where its reply arrived and handed unchanged
// to every output: plot, recording, standard output and broker.
struct Reading
{
    // 1, 2, … through a run, a re-plug included; never repeated.
    qint64 seq = 0;
    // The count as the detector gave it.
    qint64 count = 0;
    // The count after the console's zero offset; the count itself where there is none.
    qint64 zeroed = 0;
    double temperature = 0.0;
    // Taken on the measurement thread as the count's reply arrived.
    Stamp time {};
    // The baseline the detector took off the count, where it is known.
    std::optional<int> baseline {};
};

Q_DECLARE_METATYPE(Stamp)
Q_DECLARE_METATYPE(Reading)
