// How the reading recorder keeps up: 2,000 readings a second for ten seconds, with the
// longest time a record() call held its caller; then as many readings as one thread can
// hand it, and how long finish() takes to write and sync what is left.
//   bench_recorder_rate [folder]
#include "outputs/ReadingRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to fractional microseconds, so sub-microsecond hold times are
// not truncated to zero.
double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void paced(const QString &path)
{
    // At 2,000 readings a second for ten seconds, count comes to 20,000 readings.
    constexpr int rate = 2000;
    constexpr int count = rate * 10;
    ReadingRecorder recorder;
    recorder.start(path);
    std::vector<Clock::duration> held;
    held.reserve(count);
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < count; ++i) {
        // Each reading's due time is measured from the fixed start, not the previous wake-up, so
        // an oversleep does not push back later readings; reading 3, for example, is due 1,500 us
        // after begin.
        std::this_thread::sleep_until(begin + std::chrono::microseconds(i * 1000000LL / rate));
        // Only the record() call sits between the two clock reads, so sleeping and vector growth
        // are not counted.
        const Clock::time_point before = Clock::now();
        recorder.record(i, i, 21.5);
        held.push_back(Clock::now() - before);
    }
    // Taken before finish(), so it shows how many rows the recorder still held unwritten when the
    // paced run ended.
    const qint64 behind = recorder.rowsRecorded() - recorder.rowsWritten();
    recorder.finish();
    // Sorting lets indices act as order statistics: for 20,000 samples the median is element
    // 10,000 and the 99.9% figure is element 19,980.
    std::sort(held.begin(), held.end());
    std::printf("paced, %d rows/s for %.1f s: %lld rows written; record() held its caller "
                "median %.2f us, 99.9%% %.2f us, longest %.1f us; %lld rows not yet on the "
                "disk at the end\n",
        rate, seconds(Clock::now() - begin), static_cast<long long>(recorder.rowsWritten()),
        microseconds(held[held.size() / 2]), microseconds(held[held.size() * 999 / 1000]),
        microseconds(held.back()), static_cast<long long>(behind));
}

void flatOut(const QString &path)
{
    constexpr int count = 2000000;
    ReadingRecorder recorder;
    recorder.start(path);
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < count; ++i)
        recorder.record(i, i, 21.5);
    // Marks when the last record() call returned, so the first rate covers only handing rows in,
    // while the second covers finish() as well.
    const Clock::time_point handed = Clock::now();
    recorder.finish();
    const Clock::time_point done = Clock::now();
    std::printf("flat out: %d rows handed in at %.0f rows/s; all written and synced after "
                "%.2f s, %.0f rows/s\n",
        count, count / seconds(handed - begin), seconds(done - begin),
        count / seconds(done - begin));
}

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    const QTemporaryDir scratch;
    // With no folder argument the files go into the temporary directory, which scratch removes
    // when main returns.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path());
    paced(folder.filePath(QStringLiteral("paced.csv")));
    flatOut(folder.filePath(QStringLiteral("flat.csv")));
    return 0;
}
