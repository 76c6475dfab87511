#include "ReadingBench.h"

#include "CheckableControlButton.h"
#include "ConsoleUnderTest.h"
#include "DenseLineGraph.h"
#include "Durations.h"
#include "FileFunctions.h"
#include "ProcessMemory.h"
#include "SiPM.h"
#include "SimulatedSensor.h"
#include "SingleYPlot.h"
#include "SteadyFeed.h"
#include "VirtualPhotodetector.h"
#include "measurement/ReadingClock.h"
#include "presenters/DataPlotPresenter.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/PlotControlWidget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

double microseconds(double milliseconds)
{
    return milliseconds * 1000;
}

// Milliseconds that one call and the event processing it causes take.
double timedMs(const std::function<void()> &step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

ReadingBench::ReadingBench(const Options &options)
    : m_options(options)
{ }

QJsonObject ReadingBench::run()
{
    ConsoleUnderTest console(m_options.plotSize);
    SimulatedSensor sensor;
    const int length = m_options.length;
    console.setLength(length);
    console.fill(length, sensor);
    int redraws = 0;
    int drawnAhead = 0;
    const DenseLineGraph &curve = *console.tab().data_plot->data_curve;
    QObject::connect(&console.plotWidget(), &QCustomPlot::afterReplot, &console.plot(),
        [&redraws, &drawnAhead, &curve] {
            ++redraws;
            drawnAhead += curve.drewAhead() ? 1 : 0;
        });

    // Readings as the session delivers them, numbered and stamped on the measurement's
    // thread, each followed by whatever the event loop then does: the redraw when its
    // timer is due, and the painting.
    SteadyFeed feed(m_options.rate, m_options.seconds);
    Durations withRedraw;
    ReadingClock clock;
    Reading reading;
    int redrawsBefore = redraws;
    const int windowStart = redraws;
    feed.run(
        [&] {
            reading = clock.reading(
                sensor.count(), sensor.temperature(), std::chrono::steady_clock::now());
            redrawsBefore = redraws;
        },
        [&] { console.presenter()._receiveReading(reading); },
        [&](qint64 took) {
            if (redraws != redrawsBefore)
                withRedraw.add(took);
        });
    const double elapsed = feed.elapsedSeconds();
    // What the peers report: the peak from the start through the readings.
    const double readingsPeakMb = ProcessMemory::peakResidentMb();
    const int windowRedraws = redraws - windowStart;
    const double aheadFraction = redraws > 0 ? double(drawnAhead) / redraws : 0;

    // The plot's redraw alone, as a frame does it: a reading appended, the curve
    // reduced and, where that pays, handed to the graph's thread and, once painted,
    // the plot drawn around it into its buffer. The GUI thread's part is timed, and
    // apart from it the painting on the graph's thread (its wall time, waking
    // included).
    Durations redrawing;
    Durations paintingAhead;
    QElapsedTimer replotClock;
    qint64 replotNs = 0;
    bool replotted = false;
    QObject::connect(&console.plotWidget(), &QCustomPlot::beforeReplot, &console.plot(),
        [&replotClock] { replotClock.start(); });
    QObject::connect(&console.plotWidget(), &QCustomPlot::afterReplot, &console.plot(), [&] {
        replotNs = replotClock.nsecsElapsed();
        replotted = true;
    });
    for (int redraw = 0; redraw < 200; ++redraw) {
        console.plot().updatePlot(sensor.count());
        replotted = false;
        QElapsedTimer frameClock;
        frameClock.start();
        console.plot().drawFrame();
        const qint64 handedOverNs = frameClock.nsecsElapsed();
        // A line not worth painting ahead is drawn on the spot, within drawFrame.
        if (replotted) {
            redrawing.add(handedOverNs);
            QCoreApplication::processEvents();
            continue;
        }
        while (!replotted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        paintingAhead.add(frameClock.nsecsElapsed() - handedOverNs - replotNs);
        redrawing.add(handedOverNs + replotNs);
        QCoreApplication::processEvents();
    }

    // Mouse reports over the data, the snapping alone and with the redraw it asks for.
    Durations snapping;
    Durations snappingDrawn;
    QRandomGenerator random(1);
    for (int report = 0; report < 300; ++report) {
        const QPointF position(1 + random.bounded(double(length)), random.bounded(1e6));
        QElapsedTimer reportClock;
        reportClock.start();
        console.plot().getCursorPosition(position);
        snapping.add(reportClock.nsecsElapsed());
        QCoreApplication::processEvents();
        snappingDrawn.add(reportClock.nsecsElapsed());
    }

    // The full buffer halved and restored, then zeroed and unzeroed with the zero
    // button as the user does, which needs a detector to be connected.
    const double shrinkMs = timedMs([&] { console.setLength(length / 2); });
    const double growMs = timedMs([&] { console.setLength(length); });
    console.fill(length - length / 2, sensor);
    const VirtualPhotodetector detector;
    console.presenter().connectPd(std::make_shared<SiPM>(detector.portName()));
    CheckableControlButton *zero = console.tab().plot_controls->zero_button;
    const double zeroOnMs = timedMs([&] { zero->setChecked(true); });
    const double zeroOffMs = timedMs([&] { zero->setChecked(false); });

    // Saved as the presenter saves it.
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("counts.csv"));
    const SignalBuffer &buffer = console.plot().signal_data();
    QElapsedTimer saveClock;
    saveClock.start();
    save_to_file(
        IntegerColumn { buffer.size(), [&buffer](qsizetype index) { return buffer.at(index); } },
        path);
    const double saveSeconds = double(saveClock.nsecsElapsed()) / 1e9;

    QJsonObject result = feed.figures();
    const QJsonObject more {
        { QStringLiteral("length"), length },
        { QStringLiteral("plot_width"), console.plotWidget().width() },
        { QStringLiteral("plot_height"), console.plotWidget().height() },
        { QStringLiteral("redraws_per_s"), windowRedraws / elapsed },
        { QStringLiteral("drawn_ahead_fraction"), aheadFraction },
        { QStringLiteral("redraw_median_ms"), redrawing.medianMs() },
        { QStringLiteral("redraw_reading_median_ms"), withRedraw.medianMs() },
        { QStringLiteral("redraw_reading_p99_ms"), withRedraw.quantileMs(0.99) },
        { QStringLiteral("redraw_reading_max_ms"), withRedraw.maximumMs() },
        { QStringLiteral("crosshair_median_us"), microseconds(snapping.medianMs()) },
        { QStringLiteral("crosshair_drawn_median_ms"), snappingDrawn.medianMs() },
        { QStringLiteral("shrink_ms"), shrinkMs },
        { QStringLiteral("grow_ms"), growMs },
        { QStringLiteral("zero_on_ms"), zeroOnMs },
        { QStringLiteral("zero_off_ms"), zeroOffMs },
        { QStringLiteral("save_s"), saveSeconds },
        { QStringLiteral("save_bytes"), double(QFileInfo(path).size()) },
        { QStringLiteral("peak_rss_mb"), readingsPeakMb },
        { QStringLiteral("run_peak_rss_mb"), ProcessMemory::peakResidentMb() },
    };
    for (auto entry = more.begin(); entry != more.end(); ++entry)
        result.insert(entry.key(), entry.value());
    if (!paintingAhead.isEmpty())
        result.insert(QStringLiteral("painted_ahead_median_ms"), paintingAhead.medianMs());
    return result;
}
