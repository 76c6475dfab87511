/*
 * Drives readings through the real serial path and reports them as JSON. SerialRun owns a virtual
 * photodetector, a detector object on its port, a console prefilled to the plot length, and a pool
 * that runs the measurement task. Its counters separate readings the task emitted, counted on the
 * task's thread, from those the presenter passed on as shown, counted on the GUI thread. endToEnd
 * times a window after a warm-up, while endurance runs to a reading count and then checks the
 * read-outs against the buffer.
 */
#include "SerialBench.h"

#include "ConsoleUnderTest.h"
#include "ProcessMemory.h"
#include "SiPM.h"
#include "SimulatedSensor.h"
#include "VirtualPhotodetector.h"
#include "measurement/MeasureSignals.h"
#include "measurement/PdControlThread.h"
#include "presenters/DataPlotPresenter.h"
#include "util/Worker.h"
#include "views/console_views/CountLCD.h"
#include "views/console_views/DataDisplay.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// A full plot, a measurement task against the virtual photodetector wired to the
// console presenter as the presenter wires its own, and the counts on both sides.
class SerialRun
{
public:
    SerialRun(int length, const QSize &plotSize)
        : m_console(plotSize)
    {
        // Its history would be counted as the console's memory.
        m_virtual.setKeepingHistory(false);
        SimulatedSensor sensor;
        m_console.setLength(length);
        m_console.fill(length, sensor);
        // Counts each reading the presenter passes on and hands the running total to the handler,
        // which endurance uses to sample memory and stop the task.
        QObject::connect(&m_console.presenter(), &PdConsolePresenter::reading_signal,
            &m_console.presenter(), [this](const Reading &reading) {
                ++m_shown;
                m_lastShown = int(reading.count);
                if (m_onShown)
                    m_onShown(m_shown);
            });
    }

    void start()
    {
        // A fresh task is made on each start, and all its signals are connected before startTask
        // hands it to the pool, so no signal is emitted before the connections exist.
        m_task = std::make_shared<PdControlThread>(m_detector);
        const MeasureSignals *signals_ = m_task->signalObject();
        QObject::connect(signals_, &MeasureSignals::reading_signal, &m_console.presenter(),
            &PdConsolePresenter::_receiveReading);
        // With a direct connection the counters are updated on the emitting thread without waiting
        // for the GUI event loop, which is why they are atomics.
        QObject::connect(
            signals_, &MeasureSignals::data_signal, signals_,
            [this](int count) {
                m_lastEmitted = count;
                ++m_emitted;
            },
            Qt::DirectConnection);
        // finished ends whichever exec is running, runFor's included, and sets the flag that
        // waitUntilFinished checks.
        QObject::connect(signals_, &MeasureSignals::finished, &m_loop, [this] {
            m_finished = true;
            m_loop.quit();
        });
        startTask(m_pool, m_task);
    }

    // Runs the event loop for a while.
    void runFor(double seconds)
    {
        // The timer quits the same loop that finished quits, so a task that ends first cuts the
        // wait short.
        QTimer::singleShot(int(seconds * 1000), &m_loop, &QEventLoop::quit);
        m_loop.exec();
    }

    // Runs the event loop until the task has ended; its readings are all shown by
    // then, as they arrive queued before its finished.
    void waitUntilFinished()
    {
        // A quit that does not come from finished, such as a runFor timer still pending, returns
        // early, so the loop is entered again until the flag is set.
        while (!m_finished)
            m_loop.exec();
    }

    // Called with the number of readings shown so far, after each.
    void onShown(std::function<void(qint64)> handler) { m_onShown = std::move(handler); }
    void stopTask() { m_task->stopThread(); }

    qint64 shown() const { return m_shown; }
    qint64 emitted() const { return m_emitted; }
    int lastShown() const { return m_lastShown; }
    int lastEmitted() const { return m_lastEmitted; }
    ConsoleUnderTest &console() { return m_console; }

private:
    VirtualPhotodetector m_virtual;
    // Members are initialised in declaration order, so m_virtual already exists and has its port
    // name when the detector is built.
    std::shared_ptr<SiPM> m_detector = std::make_shared<SiPM>(m_virtual.portName());
    ConsoleUnderTest m_console;
    QThreadPool m_pool;
    QEventLoop m_loop;
    std::shared_ptr<PdControlThread> m_task;
    std::function<void(qint64)> m_onShown;
    // These are written on the task's thread and read on the GUI thread.
    std::atomic<qint64> m_emitted = 0;
    std::atomic<int> m_lastEmitted = 0;
    qint64 m_shown = 0;
    int m_lastShown = 0;
    bool m_finished = false;
};

} // namespace

SerialBench::SerialBench(const Options &options)
    : m_options(options)
{ }

QJsonObject SerialBench::endToEnd()
{
    SerialRun run(m_options.length, m_options.plotSize);
    run.start();
    // Two seconds of warm-up are left out of the rate, so start-up and the first frames do not
    // count.
    run.runFor(2);
    const qint64 shownBefore = run.shown();
    QElapsedTimer clock;
    clock.start();
    run.runFor(m_options.seconds);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    // Only readings shown within the window count toward the rate, whereas emitted and shown are
    // totals over the whole run.
    const qint64 shownInWindow = run.shown() - shownBefore;
    run.stopTask();
    // The task is stopped and awaited, so the totals include the readings that were queued before
    // finished.
    run.waitUntilFinished();
    return {
        { QStringLiteral("length"), m_options.length },
        { QStringLiteral("seconds"), elapsed },
        { QStringLiteral("readings_per_s"), double(shownInWindow) / elapsed },
        { QStringLiteral("emitted"), double(run.emitted()) },
        { QStringLiteral("shown"), double(run.shown()) },
        { QStringLiteral("peak_rss_mb"), ProcessMemory::peakResidentMb() },
    };
}

QJsonObject SerialBench::endurance()
{
    // The memory of a console that has settled: buffer full, first readings shown.
    constexpr qint64 settled = 10000;
    SerialRun run(m_options.length, m_options.plotSize);
    // This is taken after the constructor has prefilled the plot and before the task starts.
    const double rssBeforeReadings = ProcessMemory::residentMb();
    double rssStart = 0;
    QElapsedTimer clock;
    clock.start();
    // Runs on the GUI thread after each shown reading. It samples memory once the console has
    // settled, stops the task at the wanted count, and reports progress every 100,000 readings.
    run.onShown([&](qint64 shown) {
        if (shown == settled)
            rssStart = ProcessMemory::residentMb();
        if (shown == m_options.readings)
            run.stopTask();
        if (shown % 100000 == 0)
            std::fprintf(stderr, "endurance: %lld readings shown after %.0f s\n",
                static_cast<long long>(shown), double(clock.elapsed()) / 1000);
    });
    run.start();
    run.waitUntilFinished();
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    // What the screen shows once the last readings' frame has come.
    run.runFor(0.1);

    const DataDisplay &display = *run.console().tab().data_display;
    const SignalBuffer &buffer = run.console().plot().signal_data();
    // True only when the live read-out shows the last count the task emitted, the maximum and
    // minimum read-outs match the buffer's extremes, and the last reading shown is the last one
    // emitted.
    const bool readOutsRight = display.measure_lcd->intValue() == run.lastEmitted()
        && display.max_lcd->intValue() == buffer.maximum()
        && display.min_lcd->intValue() == buffer.minimum() && run.lastShown() == run.lastEmitted();
    // lost is emitted minus shown. Unlike endToEnd's window, readings_per_s here spans the whole
    // run.
    return {
        { QStringLiteral("length"), m_options.length },
        { QStringLiteral("seconds"), elapsed },
        { QStringLiteral("emitted"), double(run.emitted()) },
        { QStringLiteral("shown"), double(run.shown()) },
        { QStringLiteral("lost"), double(run.emitted() - run.shown()) },
        { QStringLiteral("readings_per_s"), double(run.shown()) / elapsed },
        { QStringLiteral("rss_before_readings_mb"), rssBeforeReadings },
        { QStringLiteral("settled_readings"), double(settled) },
        { QStringLiteral("rss_start_mb"), rssStart },
        { QStringLiteral("rss_end_mb"), ProcessMemory::residentMb() },
        { QStringLiteral("peak_rss_mb"), ProcessMemory::peakResidentMb() },
        { QStringLiteral("read_outs_right"), readOutsRight },
    };
}
