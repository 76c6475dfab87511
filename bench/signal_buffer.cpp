// The plot buffer alone: bytes per reading with every summary and time, the time an
// append takes, the reduction of the whole ring to a 1,000-pixel curve, the running
// mean's curve over the whole ring (windows of 100 and 100,000 readings), the
// statistics of the whole ring and a time's position, at lengths 1,000 to 9,999,999.
//   bench_signal_buffer [length ...]
#include "Durations.h"
#include "ProcessMemory.h"
#include "models/data_models/ReducedCurve.h"
#include "models/data_models/RunningMean.h"
#include "models/data_models/SignalBuffer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>
#include <malloc.h>

namespace {

constexpr int PIXELS = 1000;
constexpr int ROUNDS = 101;

// Bytes the heap has handed out, mapped blocks included.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

template <typename Step> double medianUs(Step step)
{
    Durations durations;
    for (int round = 0; round < ROUNDS; ++round) {
        QElapsedTimer clock;
        clock.start();
        step(round);
        durations.add(clock.nsecsElapsed());
    }
    return durations.medianMs() * 1000;
}

void measure(qsizetype length)
{
    const double heapBefore = heapBytes();
    const double residentBefore = ProcessMemory::residentMb();
    auto buffer = std::make_unique<SignalBuffer>(length);
    // A noisy count around 5,000 with a reading every 0.1 ms to 2 ms, wrapped once
    // by a tenth.
    QRandomGenerator random(1);
    qint64 arrival = 0;
    const qsizetype readings = length + length / 10;
    QElapsedTimer appending;
    appending.start();
    for (qsizetype reading = 0; reading < readings; ++reading) {
        arrival += random.bounded(3);
        if (buffer->append(4500 + random.bounded(1000), arrival) != SignalBuffer::Append::Kept)
            qFatal("reading refused");
    }
    const double appendNs = double(appending.nsecsElapsed()) / double(readings);
    const double bytes = (heapBytes() - heapBefore) / double(length);
    const double residentMb = ProcessMemory::residentMb() - residentBefore;

    // The calls live in another library, so none of them is optimised away.
    const ReducedCurve::Scale whole { 1, double(length), 0, PIXELS };
    const double reductionUs = medianUs([&](int) { ReducedCurve::points(*buffer, whole); });
    const auto meanUs = [&](qsizetype window) {
        return window > length ? 0.0 : medianUs([&](int) {
            RunningMean::curve(*buffer, whole, SampleAxis::Mode::Reading, window);
        });
    };
    const double shortMeanUs = meanUs(100);
    const double longMeanUs = meanUs(RunningMean::LONGEST_WINDOW);
    std::vector<qsizetype> starts;
    for (int column = 0; column < PIXELS; ++column)
        starts.push_back(length * column / PIXELS);
    const double rangesUs = medianUs([&](int) { buffer->extremesOfRanges(starts, length - 1); });
    const double statisticsUs
        = medianUs([&](int round) { buffer->statistics(round % 7, length - 1 - round % 5); });
    // A paused view's copy, made and let go.
    const double copyMs = medianUs([&](int) { const SignalBuffer copy(*buffer); }) / 1000;
    const qint64 lastTime = buffer->timeAt(length - 1);
    const double positionUs
        = medianUs([&](int round) { buffer->positionOfTime(lastTime * round / ROUNDS); });

    std::printf("| %lld | %.2f | %.1f | %.0f | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f |\n",
        static_cast<long long>(length), bytes, residentMb, appendNs, reductionUs, shortMeanUs,
        longMeanUs, rangesUs, statisticsUs, positionUs, copyMs);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QList<qsizetype> lengths { 1000, 10000, 100000, 1000000, 9999999 };
    if (argc > 1) {
        lengths.clear();
        for (const QString &argument : application.arguments().mid(1))
            lengths << argument.toLongLong();
    }
    std::printf("| length | heap bytes per reading | resident MB | append ns | curve of %d px us "
                "| mean of 100 us | mean of 100,000 us | extremesOfRanges us "
                "| statistics of all us | positionOfTime us | copy ms |\n",
        PIXELS);
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const qsizetype length : lengths)
        measure(length);
    return 0;
}
