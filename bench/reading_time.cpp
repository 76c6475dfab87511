// How far a reading's time lies from the moment the detector's reply was written, as
// the measurement stamps it and as a receiver would that stamped it on arrival, while
// the receiving thread is held now and then as a busy GUI thread is.
//
//   bench_reading_time [seconds] [hold_ms]   (default 20 s, a 300 ms hold every second)

#include "Durations.h"
#include "SiPM.h"
#include "TavrinDeviceDetails.h"
#include "VirtualPhotodetector.h"
#include "measurement/MeasurementSession.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Pairs a received reading with the steady_clock time the receiving thread handled it.
struct Arrival
{
    Reading reading;
    Clock::time_point handled;
};

void print(const char *name, const Durations &durations)
{
    std::printf("%-34s median %8.3f ms   p99 %8.3f ms   max %8.3f ms\n", name, durations.medianMs(),
        durations.quantileMs(0.99), durations.maximumMs());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so a bad argument means a zero-second run or no
    // hold at all.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int hold_ms = argc > 2 ? std::atoi(argv[2]) : 300;

    VirtualPhotodetector device;
    if (!device.isValid()) {
        std::fprintf(stderr, "No pseudo-terminal for the stand-in detector\n");
        return 1;
    }
    QThreadPool pool;
    MeasurementSession session(&pool);
    session.setDetector(std::make_shared<SiPM>(device.portName()),
        TavrinDeviceDetails(device.portName(), QStringLiteral("SIPM-A1"), 1042), {});
    std::vector<Arrival> arrivals;
    arrivals.reserve(std::size_t(seconds) * 4000);
    // The queued connection makes each reading wait for the application's event loop. Its arrival
    // time therefore includes any hold in progress on that thread.
    QObject::connect(
        &session, &MeasurementSession::reading, &app,
        [&arrivals](const Reading &reading) {
            arrivals.push_back({ reading, Clock::now() });
        },
        Qt::QueuedConnection);
    // Every 1000 ms the application thread sleeps for hold_ms, which blocks the delivery of queued
    // readings for that long.
    QTimer hold;
    QObject::connect(&hold, &QTimer::timeout, &app,
        [hold_ms] { std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms)); });
    hold.start(1000);
    QTimer::singleShot(std::chrono::seconds(seconds), &app, [&] {
        hold.stop();
        session.stop();
    });
    QObject::connect(&session, &MeasurementSession::stopped, &app, &QCoreApplication::quit);
    session.start();
    app.exec();
    // Waiting for the pool and then flushing posted events delivers any readings still queued when
    // the loop quit. Without this, arrivals could fall short of the replies.
    pool.waitForDone();
    QCoreApplication::sendPostedEvents();

    const std::vector<Clock::time_point> replies = device.readRepliesSent();
    // Replies and readings are paired by index, so their counts must match.
    if (replies.size() != arrivals.size()) {
        std::fprintf(stderr, "%zu replies but %zu readings\n", replies.size(), arrivals.size());
        return 1;
    }
    Durations stamped;
    Durations onArrival;
    bool increasing = true;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        // Gives a time's distance from the i-th reply in nanoseconds. For example, a reading
        // stamped 0.2 ms after its reply adds 200,000.
        const auto ns = [&](Clock::time_point time) {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(time - replies[i]).count();
        };
        stamped.add(ns(arrivals[i].reading.time.monotonic));
        onArrival.add(ns(arrivals[i].handled));
        // Equal consecutive timestamps count as not increasing, which makes the program exit with
        // status 1.
        if (i > 0 && arrivals[i].reading.time.monotonic <= arrivals[i - 1].reading.time.monotonic)
            increasing = false;
    }
    std::printf("%zu readings in %d s, the receiving thread held %d ms every second\n",
        arrivals.size(), seconds, hold_ms);
    print("time of the reading - reply", stamped);
    print("time on arrival - reply", onArrival);
    std::printf("times strictly increasing: %s\n", increasing ? "yes" : "no");
    return increasing ? 0 : 1;
}
