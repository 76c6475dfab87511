// The console's Allan deviation and histogram of 9,999,999 readings on the live plot:
// how long from the request to the curve on screen, and the longest the GUI thread
// went without turning its event loop meanwhile, in the copy out of the plot's buffer
// included. The first run shows the window for the first time and is reported apart.
// Beside each stall, the GUI thread's own processor time within it tells work on the
// thread from waiting for a core; the most processor time the GUI thread spent between
// two turns is its longest stall were it never kept from a core. Run with
// QT_QPA_PLATFORM=offscreen.

#include "BoundedSpinBox.h"
#include "Durations.h"
#include "ProcessorTime.h"
#include "models/data_models/SignalBuffer.h"
#include "presenters/CountingStatisticsPresenter.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/StatisticsPresenter.h"
#include "views/console_views/AllanDeviationPlot.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/CountingStatisticsView.h"
#include "views/console_views/PlotControlWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <random>

namespace {

constexpr int READINGS = PlotControlWidget::MAXIMUM_POINTS;
constexpr int RUNS = 5;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ConsoleTab tab;
    DataPlotPresenter plot(tab.plot_controls, tab.data_plot);
    StatisticsPresenter statistics(tab.data_plot, tab.statistics_panel, &plot);
    CountingStatisticsPresenter counting(&statistics, tab.statistics_panel, &plot);
    qint64 now = 0;
    plot.setClock([&now] { return now; });
    tab.plot_controls->data_points_box->setValue(READINGS);
    plot.updateDataLength();
    tab.resize(1400, 800);
    tab.show();

    std::mt19937_64 engine(7);
    std::poisson_distribution<int> law(5000.0);
    for (int i = 0; i < READINGS; ++i) {
        now += 1;
        plot.updatePlot(law(engine));
    }
    plot.plotData();
    statistics.setMeasuring(true);
    QApplication::processEvents();
    std::printf("load average before: %s\n", ProcessorTime::loadAverage().constData());
    std::printf("readings in the plot: %lld\n", qlonglong(plot.shown_data().size()));

    // The copy alone, in one go and per slice.
    {
        const SignalBuffer &data = plot.shown_data();
        std::vector<qint32> counts(size_t(data.size()));
        std::vector<qint64> times(size_t(data.size()));
        QElapsedTimer whole;
        whole.start();
        data.copyReadings(0, data.size(), counts.data(), times.data());
        const double ms = double(whole.nsecsElapsed()) / 1e6;
        std::printf("copy of every reading in one go: %.1f ms (%.2f ns a reading); a slice of "
                    "%lld: %.2f ms\n",
            ms, ms * 1e6 / double(data.size()), qlonglong(CountingStatisticsPresenter::COPY_SLICE),
            ms * double(CountingStatisticsPresenter::COPY_SLICE) / double(data.size()));
    }

    Durations curve;
    // The later runs; the first, which shows the window for the first time, apart.
    Durations stall;
    Durations work;
    qint64 first_curve = 0;
    qint64 first_stall = 0;
    qint64 first_work = 0;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer since;
        QElapsedTimer tick;
        qint64 longest = 0;
        qint64 longest_processor = 0;
        qint64 most_work = 0;
        qint64 processor_at_tick = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 gap = tick.nsecsElapsed();
            const qint64 processor = ProcessorTime::threadNanoseconds();
            if (gap > longest) {
                longest = gap;
                longest_processor = processor - processor_at_tick;
            }
            most_work = std::max(most_work, processor - processor_at_tick);
            processor_at_tick = processor;
            tick.restart();
        });
        QEventLoop loop;
        QObject::connect(
            &counting, &CountingStatisticsPresenter::figures_shown, &loop, &QEventLoop::quit);
        since.start();
        tick.start();
        processor_at_tick = ProcessorTime::threadNanoseconds();
        ticker.start();
        counting.open();
        loop.exec();
        const qint64 took = since.nsecsElapsed();
        // The last stretch up to the curve on screen counts too.
        const qint64 last_work = ProcessorTime::threadNanoseconds() - processor_at_tick;
        most_work = std::max(most_work, last_work);
        if (tick.nsecsElapsed() > longest) {
            longest = tick.nsecsElapsed();
            longest_processor = last_work;
        }
        const qint64 stalled = longest;
        ticker.stop();
        curve.add(took);
        if (run == 0) {
            first_curve = took;
            first_stall = stalled;
            first_work = most_work;
        } else {
            stall.add(stalled);
            work.add(most_work);
        }
        std::printf("run %d: curve after %.0f ms, longest GUI stall %.2f ms (%.2f ms of it on "
                    "the GUI thread's processor time), most GUI work between turns %.2f ms; %s\n",
            run + 1, double(took) / 1e6, double(stalled) / 1e6, double(longest_processor) / 1e6,
            double(most_work) / 1e6, qPrintable(counting.view()->allan_plot->minimumText()));
        counting.view()->hide();
    }
    std::printf("time to the curve: median %.0f ms, longest %.0f ms\n", curve.medianMs(),
        curve.maximumMs());
    std::printf("first run (first show of the window): curve after %.0f ms, longest GUI stall "
                "%.2f ms, most GUI work between turns %.2f ms\n",
        double(first_curve) / 1e6, double(first_stall) / 1e6, double(first_work) / 1e6);
    std::printf("later runs: longest GUI stall median %.2f ms, longest %.2f ms; most GUI work "
                "between turns median %.2f ms, longest %.2f ms\n",
        stall.medianMs(), stall.maximumMs(), work.medianMs(), work.maximumMs());
    std::printf("load average after: %s\n", ProcessorTime::loadAverage().constData());
    return 0;
}
