// The Allan deviation's curve over 9,999,999 readings of counting noise: the time from
// the readings' counts and times to the curve, interval analysis included.
#include "ProcessorTime.h"
#include "statistics/AllanDeviation.h"

#include <QElapsedTimer>

#include <cstdio>
#include <random>
#include <vector>

int main()
{
    // Poisson counts with mean 48000 from an engine of fixed seed 1, so every run times the same
    // readings.
    constexpr qsizetype readings = 9'999'999;
    std::mt19937_64 engine(1);
    std::poisson_distribution<qint32> law(48000.0);
    std::vector<qint32> counts(readings);
    std::vector<quint32> times(readings);
    for (qsizetype i = 0; i < readings; ++i) {
        counts[size_t(i)] = law(engine);
        // Integer arithmetic gives times 0, 3, 7, 10, 14, …, so the steps alternate between 3 and
        // 4 and average 3.6; the largest product, about 3.6e8, fits in a quint32.
        times[size_t(i)] = quint32(i * 36 / 10);
    }
    QElapsedTimer timer;
    timer.start();
    // The clocks start only after the readings are made, so generating them is not timed.
    const double processorStart = ProcessorTime::seconds();
    const ReadingIntervals intervals = ReadingIntervals::of(
        readings, [&times](qsizetype i) { return qint64(times[size_t(i)]); });
    // This figure is the interval analysis alone, while total also covers it.
    const double spacing = double(timer.nsecsElapsed()) / 1e9;
    const std::optional<AllanDeviation> curve = AllanDeviation::compute(counts, intervals);
    const double total = double(timer.nsecsElapsed()) / 1e9;
    const double processor = ProcessorTime::seconds() - processorStart;
    std::printf("%lld readings, tau0 %.4f s: intervals %.3f s, curve of %zu points in %.3f s "
                "in all (%.3f s of processor time, all threads)\n%s\n",
        static_cast<long long>(readings), intervals.tau0Seconds(), spacing, curve->points().size(),
        total, processor, qPrintable(curve->minimumText()));
    return 0;
}
