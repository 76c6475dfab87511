#pragma once

#include "Reading.h"

#include <QString>

// One way out of a run: a recording, standard output, a broker. The session hands
// every reading and event to each of its outputs on the measurement's thread, in the
// order of the run, before anything else sees them. An output either waits for room,
// holding the measurement back, or takes at once and counts what it has to drop; none
// loses a row without a word.
class ReadingOutput
{
public:
    virtual ~ReadingOutput() = default;

    virtual void take(const Reading &reading) = 0;
    // An event of the run (a marker, a setting, the detector lost or back) at its time.
    virtual void takeEvent(const QString &text, const Stamp &time) = 0;
};
