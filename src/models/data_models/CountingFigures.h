#pragma once

#include "CountingSeries.h"
#include "statistics/AllanDeviation.h"
#include "statistics/CountHistogram.h"

#include <optional>
#include <stop_token>

// The Allan deviation and the histogram of a series of readings, worked out together
// so that one request gives both.
struct CountingFigures
{
    std::optional<AllanDeviation> allan;
    std::optional<CountHistogram> histogram;
    qsizetype readings = 0;
    QString shift_missing;

    // None when `stop` was requested before the end.
    static std::optional<CountingFigures> of(const CountingSeries &series, std::stop_token stop);
};
