#pragma once

#include "Durations.h"

#include <QJsonObject>

#include <functional>

// Readings fed at a steady rate, as a device that answers on time delivers them
// through queued signals. Each reading is timed from its delivery to the end of
// the event processing that follows it, redraws and repaints that fall due
// included. Readings that fell due while the GUI thread was busy are delivered one
// after another and the events are processed after the last of them, as Qt
// delivers queued signals that piled up; so a program that falls behind catches
// up as it would in use, and the run ends on time.
class SteadyFeed
{
public:
    SteadyFeed(double rate, double seconds);

    // For each reading: calls prepare, untimed; delivers it with step once due;
    // hands its time in nanoseconds to timed.
    void run(const std::function<void()> &prepare, const std::function<void()> &step,
        const std::function<void(qint64)> &timed = {});

    const Durations &durations() const { return m_durations; }
    // Of the readings delivered at their time, each with its own event processing:
    // what a reading costs a program that keeps up, whether or not others pile up.
    const Durations &onTime() const { return m_onTime; }
    double elapsedSeconds() const { return m_elapsed; }
    // The figures every program in the comparison reports, under the same keys.
    QJsonObject figures() const;

private:
    const double m_rate;
    const double m_seconds;
    Durations m_durations;
    Durations m_onTime;
    double m_elapsed = 0;
};
