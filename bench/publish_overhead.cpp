// What publishing costs the thread that hands the readings over (the console's GUI
// thread): 10,000 readings a second for ten seconds to a real mosquitto on 127.0.0.1,
// with the time each publish() call held its caller; then as many readings as one
// thread can hand over, and how long the broker takes to acknowledge them all.
//   bench_publish_overhead
#include "MosquittoBroker.h"
#include "measurement/ReadingClock.h"
#include "outputs/ReadingPublisher.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

ReadingPublisher::Settings settings(quint16 port, qsizetype capacity)
{
    ReadingPublisher::Settings settings;
    settings.broker = BrokerAddress::parse(QStringLiteral("mqtt://127.0.0.1:%1/bench").arg(port));
    settings.capacity = capacity;
    return settings;
}

const ReadingPublisher::Device DEVICE { QStringLiteral("SIPM-A1"), 1042, QStringLiteral("1.2.0") };

// Polls published() every millisecond until it reaches the target, and returns false once the
// limit has passed. The count it checks is the number the broker has acknowledged, not the number
// handed to publish().
bool waitFor(const ReadingPublisher &publisher, qint64 published, Clock::duration limit)
{
    const Clock::time_point until = Clock::now() + limit;
    while (publisher.published() < published) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void paced(quint16 port)
{
    constexpr int rate = 10000;
    constexpr int count = rate * 10;
    // Uses the publisher's default queue capacity, unlike flatOut, which sizes the queue to its
    // whole burst.
    ReadingPublisher publisher(settings(port, ReadingPublisher::QUEUE_CAPACITY), DEVICE);
    publisher.start();
    ReadingClock clock;
    std::vector<Clock::duration> held;
    // Reserving all 100,000 slots up front keeps reallocation out of the timed loop, where it
    // would delay the next reading.
    held.reserve(count);
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < count; ++i) {
        // Each reading gets an absolute due time of i × 100 µs (reading 3 is due at 300 µs), so a
        // late reading does not push back the ones after it. The long long literal keeps i ×
        // 1,000,000 from overflowing int, since 99,999 × 1,000,000 is past its range.
        std::this_thread::sleep_until(begin + std::chrono::microseconds(i * 1000000LL / rate));
        // Only the publish() call sits between the two clock reads, so the reading's construction
        // is timed as well but the vector push is not.
        const Clock::time_point before = Clock::now();
        publisher.publish(clock.reading(i, 21.5, before));
        held.push_back(Clock::now() - before);
    }
    const Clock::duration span = Clock::now() - begin;
    const bool all = waitFor(publisher, count, 60s);
    // Sorting lets the quantiles be read by index. With 100,000 entries, the median is entry
    // 50,000, 99% is entry 99,000 and 99.9% is entry 99,900.
    std::sort(held.begin(), held.end());
    std::printf("paced, %d readings/s for %.1f s: %lld published (%s), %lld dropped; "
                "publish() held its caller median %.2f us, 99%% %.2f us, 99.9%% %.2f us, "
                "longest %.1f us\n",
        rate, seconds(span), static_cast<long long>(publisher.published()), all ? "all" : "NOT all",
        static_cast<long long>(publisher.dropped()), microseconds(held[held.size() / 2]),
        microseconds(held[held.size() * 99 / 100]), microseconds(held[held.size() * 999 / 1000]),
        microseconds(held.back()));
}

void flatOut(quint16 port)
{
    constexpr int count = 200000;
    // The capacity equals the number of readings, so the queue is sized to hold the whole burst
    // while the broker falls behind.
    ReadingPublisher publisher(settings(port, count), DEVICE);
    publisher.start();
    ReadingClock clock;
    const Clock::time_point begin = Clock::now();
    // There is no pacing here, so the loop hands readings over as fast as this one thread can.
    for (int i = 0; i < count; ++i)
        publisher.publish(clock.reading(i, 21.5, Clock::now()));
    // The handover rate is taken from the loop alone. The broker's rate is taken from begin to the
    // final acknowledgement.
    const Clock::time_point handed = Clock::now();
    const bool all = waitFor(publisher, count, 300s);
    const Clock::time_point done = Clock::now();
    std::printf("flat out: %d readings handed over at %.0f readings/s; %s acknowledged by the "
                "broker after %.2f s, %.0f readings/s\n",
        count, count / seconds(handed - begin), all ? "all" : "NOT all", seconds(done - begin),
        count / seconds(done - begin));
}

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    MosquittoBroker broker;
    // If the broker fails to start, its stated problem is printed and the program exits with
    // status 1.
    if (!broker.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(broker.problem()));
        return 1;
    }
    // Both runs use the same broker one after the other. Each has its own publisher, which is
    // destroyed before the next run starts.
    paced(broker.port());
    flatOut(broker.port());
    return 0;
}
