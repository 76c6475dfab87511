#pragma once

#include <QString>

#include <chrono>

// The texts of the event rows of a recording.
namespace RecordingEvent {

// "marker 3: lamp off", or "marker 3" without a text.
QString marker(int number, const QString &text = {});
// The detector went away during a measurement.
QString detectorLost();
// The same detector measures again: "reconnected after 12.3 s".
QString reconnected(std::chrono::milliseconds gap);

} // namespace RecordingEvent
