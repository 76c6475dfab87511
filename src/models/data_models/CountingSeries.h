#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// A stretch of readings taken out of where they are kept, to be worked on by another
// thread: the counts as shown, their times in milliseconds, and what turns a count as
// shown into the detector's absolute count.
struct CountingSeries
{
    std::vector<qint32> counts;
    std::vector<qint64> times_ms;
    // None when the baseline is not known or changed within the stretch; then the
    // reason says why.
    std::optional<qint64> absolute_shift;
    QString shift_missing;
};
