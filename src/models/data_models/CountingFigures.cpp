/*
 * Counts the readings, keeps the shift note, builds the reading intervals from the times, then
 * computes the Allan deviation and the histogram in turn. A stop seen between steps, or an empty
 * result from either, gives none for the whole.
 */
#include "CountingFigures.h"

#include "statistics/ReadingIntervals.h"

std::optional<CountingFigures> CountingFigures::of(
    const CountingSeries &series, std::stop_token stop)
{
    CountingFigures figures;
    figures.readings = qsizetype(series.counts.size());
    figures.shift_missing = series.shift_missing;
    const std::vector<qint64> &times = series.times_ms;
    const ReadingIntervals intervals = ReadingIntervals::of(
        qsizetype(times.size()), [&times](qsizetype index) { return times[size_t(index)]; });
    if (stop.stop_requested())
        return std::nullopt;
    figures.allan = AllanDeviation::compute(series.counts, intervals, stop);
    if (!figures.allan)
        return std::nullopt;
    figures.histogram = CountHistogram::of(series.counts, series.absolute_shift, stop);
    if (!figures.histogram)
        return std::nullopt;
    return figures;
}
