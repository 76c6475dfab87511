// The plot of all detectors with 16 detectors of 1,000,000 readings each (about an
// hour at 270 readings a second), the ratio of two of them shown: what addReading
// costs, what choosing the ratio costs, what one frame's redraw costs with a frame's
// worth of new readings before it, and the memory held.
//   bench_all_detectors [readings per detector] [detectors]
#include "Durations.h"
#include "ProcessMemory.h"
#include "SingleYPlot.h"
#include "measurement/Reading.h"
#include "presenters/AllDetectorsPresenter.h"
#include "views/console_views/AllDetectorsView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Frames timed after the fill; their readings are fed between them.
constexpr int FRAMES = 120;
// 1,000,000 / 270 rounded up to whole microseconds.
constexpr qint64 INTERVAL_US = 3704; // 270 readings a second
// 270 / 60 = 4.5 readings, rounded up to 5 per detector per frame.
constexpr int READINGS_PER_FRAME = 5; // 270 a second at 60 frames a second

// Makes synthetic readings for every detector, one round per step, in a fixed order and with
// reproducible noise.
class Feed
{
public:
    explicit Feed(int detectors)
    {
        for (int number = 0; number < detectors; ++number)
            m_names.append(QStringLiteral("SIPM-A1-%1").arg(1000 + number));
    }

    const QStringList &names() const { return m_names; }

    // The next reading of every detector, each a little after the one before.
    void step(AllDetectorsPresenter &presenter)
    {
        for (qsizetype number = 0; number < m_names.size(); ++number) {
            Reading reading;
            reading.seq = m_step + 1;
            // Each detector gets its own level 4000 + 500 × number plus noise in [0, 200). For
            // example, detector 2 reads 5000 to 5199, so the curves stay apart and the ratio of
            // detector 1 to detector 0 stays near 4500 / 4000.
            reading.zeroed = 4000 + 500 * number + m_random.bounded(200);
            reading.count = reading.zeroed;
            // Detectors are staggered by number × 3704 / 16 µs (231 µs for detector 1, 463 µs for
            // detector 2), so no two detectors share a reading's instant within a step.
            reading.time.monotonic = m_start
                + std::chrono::microseconds(m_step * INTERVAL_US + number * INTERVAL_US / 16);
            presenter.addReading(m_names[number], reading);
        }
        ++m_step;
    }

private:
    QStringList m_names;
    QRandomGenerator m_random { 7 };
    // Reading times count from construction and advance by the step, not by real elapsed time.
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    qint64 m_step = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen unless the caller chose a platform, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const qsizetype readings = arguments.size() > 1 ? arguments[1].toLongLong() : 1000000;
    const int detectors = arguments.size() > 2 ? arguments[2].toInt() : 16;

    AllDetectorsView view;
    view.resize(1400, 800);
    view.show();
    AllDetectorsPresenter presenter(&view);
    presenter.updateTheme(QStringLiteral("dark"));
    // Taken before the data length is set and the readings arrive, so the difference covers the
    // buffers and readings alone.
    const double residentBefore = ProcessMemory::residentMb();
    presenter.setDataLength(readings);
    Feed feed(detectors);
    for (const QString &name : feed.names())
        presenter.addDetector(name);
    // The ratio is chosen before the fill, so the timed addReading calls include keeping the
    // ratio's two detectors up to date.
    presenter.setRatio(feed.names().at(1), feed.names().at(0));

    QElapsedTimer clock;
    clock.start();
    for (qsizetype step = 0; step < readings; ++step)
        feed.step(presenter);
    // Cost per reading is the total over readings × detectors, for example 16,000,000 calls with
    // the defaults.
    const double addNs = double(clock.nsecsElapsed()) / double(readings * detectors);
    const double residentMb = ProcessMemory::residentMb() - residentBefore;

    clock.start();
    // Choosing a different pair rebuilds the ratio from the readings already held, which is what
    // this figure times.
    presenter.setRatio(feed.names().at(2), feed.names().at(0));
    const double chooseMs = double(clock.nsecsElapsed()) / 1e6;

    Durations frames;
    // Each frame's new readings are fed outside the timed span; only drawFrame is measured.
    for (int frame = 0; frame < FRAMES; ++frame) {
        for (int step = 0; step < READINGS_PER_FRAME; ++step)
            feed.step(presenter);
        clock.start();
        presenter.drawFrame();
        frames.add(clock.nsecsElapsed());
    }

    std::printf("%d detectors x %lld readings, plot %d x %d px offscreen, ratio shown\n", detectors,
        static_cast<long long>(readings), view.plot->width(), view.plot->height());
    std::printf("addReading: %.0f ns a reading (ratio's two detectors included)\n", addNs);
    std::printf("choosing a ratio afresh from the readings held: %.0f ms\n", chooseMs);
    std::printf("frame (reduce every curve, replot): median %.2f ms, 95th percentile %.2f ms, "
                "longest %.2f ms over %d frames\n",
        frames.medianMs(), frames.quantileMs(0.95), frames.maximumMs(), FRAMES);
    std::printf("resident memory for the readings: %.0f MB (%.1f bytes a reading); peak %.0f MB\n",
        residentMb, residentMb * 1e6 / double(readings * detectors),
        ProcessMemory::peakResidentMb());
    std::printf("ratio shown: %lld pairs, %lld unpaired\n",
        static_cast<long long>(presenter.shownStatistics().pairs),
        static_cast<long long>(presenter.shownStatistics().unpaired));
    return 0;
}
