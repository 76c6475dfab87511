/*
 * Feeds a step at a fixed rate by spinning on a monotonic clock, timing each delivery together
 * with any event processing after it. run() fills both duration sets and the elapsed time that
 * figures() turns into rates and percentiles, so figures() means something only after run().
 */
#include "SteadyFeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>

SteadyFeed::SteadyFeed(double rate, double seconds)
    : m_rate(rate)
    , m_seconds(seconds)
{ }

void SteadyFeed::run(const std::function<void()> &prepare, const std::function<void()> &step,
    const std::function<void(qint64)> &timed)
{
    const auto period = qint64(1e9 / m_rate);
    // The reading count is whole periods in the run: rate 1,000 for 2 s gives a period of
    // 1,000,000 ns and 2,000 readings.
    const qint64 readings = qint64(m_seconds * 1e9) / period;
    m_durations.reserve(readings);
    const auto record = [&](qint64 took) {
        m_durations.add(took);
        if (timed)
            timed(took);
    };
    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    while (next < readings) {
        prepare();
        // Spins rather than sleeping, so a reading is delivered as close to its due time as the
        // thread allows.
        while (clock.nsecsElapsed() < next * period) { }
        // Every reading due by now is queued already.
        for (bool alone = true;; alone = false) {
            const qint64 began = clock.nsecsElapsed();
            step();
            ++next;
            // The burst ends at the last reading or once the next is not yet due; only then are
            // events processed, so only the burst's final reading is timed with that processing
            // included.
            if (next == readings || next * period > clock.nsecsElapsed()) {
                QCoreApplication::processEvents();
                const qint64 took = clock.nsecsElapsed() - began;
                record(took);
                // alone is true only on a burst's first pass, so onTime holds just the readings
                // delivered with no backlog before them.
                if (alone)
                    m_onTime.add(took);
                break;
            }
            record(clock.nsecsElapsed() - began);
            // The next piled-up reading is prepared between the timed calls, so its preparation is
            // not counted.
            prepare();
        }
    }
    m_elapsed = double(clock.nsecsElapsed()) / 1e9;
}

QJsonObject SteadyFeed::figures() const
{
    return {
        { QStringLiteral("readings"), double(m_durations.count()) },
        { QStringLiteral("rate"), double(m_durations.count()) / m_elapsed },
        { QStringLiteral("reading_median_us"), m_durations.medianMs() * 1000 },
        { QStringLiteral("on_time_median_us"), m_onTime.medianMs() * 1000 },
        { QStringLiteral("on_time_fraction"),
            double(m_onTime.count()) / double(m_durations.count()) },
        { QStringLiteral("reading_mean_us"), m_durations.meanMs() * 1000 },
        { QStringLiteral("reading_p99_us"), m_durations.quantileMs(0.99) * 1000 },
        { QStringLiteral("reading_p999_us"), m_durations.quantileMs(0.999) * 1000 },
        { QStringLiteral("reading_max_ms"), m_durations.maximumMs() },
        { QStringLiteral("busy_fraction"), m_durations.totalMs() / 1000 / m_elapsed },
    };
}
