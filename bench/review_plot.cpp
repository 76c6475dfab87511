// How fluid a recording's review window is at 9,999,999 readings beside the live plot
// at the same count: the GUI thread's work for a frame of each plot, a redraw of the
// view as it is, a zoom and a pan (the range changed and a replot asked for, as the
// mouse does), up to the frame painted. The figure is the GUI thread's processor time,
// which counts neither waiting for a core on a busy machine nor the live plot's pacing
// of its frames.
// The recording is written as the plot's "CSV with time" to the temporary folder unless
// it is there. Run with QT_QPA_PLATFORM=offscreen.

#include "BoundedSpinBox.h"
#include "Durations.h"
#include "ProcessorTime.h"
#include "SingleYPlot.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/RecordingOpener.h"
#include "presenters/RecordingReviewPresenter.h"
#include "recordings/RecordingReader.h"
#include "views/RecordingWindow.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/PlotControlWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <random>

namespace {

constexpr int READINGS = PlotControlWidget::MAXIMUM_POINTS;
constexpr int FRAMES = 40;
constexpr double MEAN_COUNT = 5000.0;

// Readings 1 ms apart with counting noise, as the live plot gets them below.
bool writeRecording(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::mt19937_64 engine(7);
    std::poisson_distribution<int> law(MEAN_COUNT);
    QByteArray bytes = "time_s,count\n";
    for (qint64 i = 0; i < READINGS; ++i) {
        bytes += QByteArray::number(double(i) / 1000.0, 'f', 3);
        bytes += ',';
        bytes += QByteArray::number(law(engine));
        bytes += '\n';
        if (bytes.size() > (8 << 20)) {
            if (file.write(bytes) != bytes.size())
                return false;
            bytes.clear();
        }
    }
    return file.write(bytes) == bytes.size();
}

constexpr int FRAME_WINDOW_MS = 50;

// One frame: the change, then whatever events it brings for the next FRAME_WINDOW_MS,
// of which only the GUI thread's processor time counts.
void timeFrame(const std::function<void()> &change, Durations &frames)
{
    const qint64 processor = ProcessorTime::threadNanoseconds();
    change();
    QEventLoop loop;
    QTimer::singleShot(FRAME_WINDOW_MS, &loop, &QEventLoop::quit);
    loop.exec();
    frames.add(ProcessorTime::threadNanoseconds() - processor);
}

struct Operations
{
    Durations redraw;
    Durations zoom;
    Durations pan;
};

// Redraws, zooms into the middle tenth and out again, pans by a tenth of the view.
Operations measure(QCustomPlot *plot, const std::function<void()> &redraw)
{
    Operations operations;
    const QCPRange whole = plot->xAxis->range();
    for (int frame = 0; frame < FRAMES; ++frame)
        timeFrame(redraw, operations.redraw);
    const double tenth = whole.size() / 10;
    for (int frame = 0; frame < FRAMES; ++frame) {
        const QCPRange target = frame % 2 == 0
            ? QCPRange(whole.center() - tenth / 2, whole.center() + tenth / 2)
            : whole;
        timeFrame(
            [plot, target] {
                plot->xAxis->setRange(target);
                plot->replot(QCustomPlot::rpQueuedReplot);
            },
            operations.zoom);
    }
    plot->xAxis->setRange(whole.lower, whole.lower + whole.size() / 2);
    QCoreApplication::processEvents();
    for (int frame = 0; frame < FRAMES; ++frame) {
        const double step = frame < FRAMES / 2 ? tenth / 2 : -tenth / 2;
        timeFrame(
            [plot, step] {
                plot->xAxis->moveRange(step);
                plot->replot(QCustomPlot::rpQueuedReplot);
            },
            operations.pan);
    }
    plot->xAxis->setRange(whole);
    QCoreApplication::processEvents();
    return operations;
}

void print(const char *name, const Durations &live, const Durations &review)
{
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f |\n", name, live.medianMs(), live.quantileMs(0.9),
        review.medianMs(), review.quantileMs(0.9));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString path = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("velmora-bench-review-%1.csv").arg(READINGS));
    if (!QFileInfo::exists(path)) {
        std::printf("writing %d readings to %s\n", READINGS, qPrintable(path));
        if (!writeRecording(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    // The live plot, paused so that it pans and zooms, on the time axis as the review.
    ConsoleTab tab;
    DataPlotPresenter live(tab.plot_controls, tab.data_plot);
    qint64 now = 0;
    live.setClock([&now] { return now; });
    tab.plot_controls->data_points_box->setValue(READINGS);
    live.updateDataLength();
    live.setXAxisMode(SampleAxis::Mode::Time);
    tab.resize(1400, 800);
    tab.show();
    std::mt19937_64 engine(7);
    std::poisson_distribution<int> law(MEAN_COUNT);
    for (int i = 0; i < READINGS; ++i) {
        live.updatePlot(law(engine));
        now += 1;
    }
    live.plotData();
    live.setPaused(true);
    live.plotData();
    QCoreApplication::processEvents();

    auto reviewed = std::make_shared<ReviewedRecording>();
    reviewed->path = path;
    reviewed->recording = *RecordingReader::read(path);
    reviewed->buffer = RecordingOpener::bufferOf(reviewed->recording);
    RecordingWindow *window = RecordingReviewPresenter::show(reviewed);

    auto *review = window->findChild<RecordingReviewPresenter *>();
    // The figures of the whole recording, worked out once the view settles, come first.
    std::fprintf(stderr, "review window shown, waiting for its figures\n");
    QEventLoop settled;
    QObject::connect(review, &RecordingReviewPresenter::figures_shown, &settled, &QEventLoop::quit);
    settled.exec();
    // The review's plot area as large as the live one's.
    const QRect live_rect = tab.data_plot->signal_plot->axisRect()->rect();
    QRect review_rect = window->plot->axisRect()->rect();
    window->resize(window->width() + live_rect.width() - review_rect.width(),
        window->height() + live_rect.height() - review_rect.height());
    QCoreApplication::processEvents();
    review_rect = window->plot->axisRect()->rect();
    std::printf("load average before: %s\n", ProcessorTime::loadAverage().constData());
    std::printf("readings: live %lld, review %lld; plot areas: live %d x %d px, review %d x %d "
                "px\n",
        qlonglong(live.shown_data().size()), qlonglong(review->recording().size()),
        live_rect.width(), live_rect.height(), review_rect.width(), review_rect.height());

    std::fprintf(stderr, "measuring the live plot\n");
    const Operations live_frames
        = measure(tab.data_plot->signal_plot, [&live] { live.plotData(); });
    std::fprintf(stderr, "measuring the review window\n");
    const Operations review_frames = measure(window->plot, [review] { review->select(0, 0); });

    std::printf("\nGUI thread's processor time per frame in ms, median and 90th percentile, %d "
                "frames each:\n\n",
        FRAMES);
    std::printf("| frame | live median | live p90 | review median | review p90 |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    print("redraw", live_frames.redraw, review_frames.redraw);
    print("zoom", live_frames.zoom, review_frames.zoom);
    print("pan", live_frames.pan, review_frames.pan);
    std::printf("\nload average after: %s\n", ProcessorTime::loadAverage().constData());
    window->close();
    return 0;
}
