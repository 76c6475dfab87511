#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The texts of the event rows of a recording.
namespace RecordingEvent {

// "marker 3: lamp off", or "marker 3" without a text; a marker whose text was kept a
// while after it was set says so: "marker 3: lamp off (set 8.1 s before)".
QString marker(int number, const QString &text = {},
    std::chrono::milliseconds set_before = std::chrono::milliseconds(0));
// The detector went away during a measurement.
QString detectorLost();
// The same detector measures again: "reconnected after 12.3 s", the time from its last
// reading before it went away to its first one back.
QString reconnected(std::chrono::milliseconds gap);
// Which detector a recording's numbers come from: "detector SIPM-A1-1042 (firmware 2.1.0)".
QString detector(const QString &name, const QString &firmware);
// The detector's settings, as written to it or found in it: "precision 2", "baseline
// 250", "temperature compensation on".
QString precision(int precision);
QString baseline(int baseline);
QString tempCompensation(bool on);
// The detector zeroed itself: "zeroed: baseline 250".
QString zeroed(int baseline);
// The console's zero offset subtracted from the counts: "zero offset 1234", "zero offset off".
QString zeroOffset(std::optional<qint64> offset);

} // namespace RecordingEvent
