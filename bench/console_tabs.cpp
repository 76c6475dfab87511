// The console with many stand-in detectors, each in a tab of its own and all measuring,
// for minutes: per detector the readings it answered against those the console took (the
// stand-ins number their counts 1, 2, ..., so a gap shows), the GUI thread's busy share
// of the wall time, its longest stall, and the resident memory. The All page is in front
// with the ratio of the first two detectors, unless the fourth argument is "front".
//   bench_console_tabs [detectors] [seconds] [reply delay ms] [all|front]
#include "MainWindow.h"
#include "ProcessMemory.h"
#include "ProcessorTime.h"
#include "SerialPortEntry.h"
#include "VirtualPhotodetector.h"
#include "presenters/AllDetectorsPresenter.h"
#include "presenters/DetectorConsole.h"
#include "usb_ids.h"
#include "views/CentralWidget.h"
#include "views/MainToolBar.h"
#include "views/console_views/AllDetectorsView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

struct Tally
{
    qint64 readings = 0;
    qint64 gaps = 0;
    qint64 last = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    const QStringList arguments = QCoreApplication::arguments();
    const int detectors = arguments.value(1, QStringLiteral("16")).toInt();
    const int seconds = arguments.value(2, QStringLiteral("300")).toInt();
    const int delayMs = arguments.value(3, QStringLiteral("3")).toInt();
    const bool overview = arguments.value(4) != QStringLiteral("front");
    // The settings of this run stay apart from the user's.
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    const int queued = (seconds + 30) * std::max(1, 1000 / std::max(1, delayMs));
    std::vector<std::unique_ptr<VirtualPhotodetector>> standIns;
    QList<SerialPortEntry> ports;
    for (int i = 0; i < detectors; ++i) {
        VirtualPhotodetector::Identity identity;
        identity.serialNumber = 3001 + i;
        auto standIn = std::make_unique<VirtualPhotodetector>(identity);
        standIn->setKeepingHistory(false);
        standIn->setReplyDelay(std::chrono::milliseconds(delayMs));
        QStringList replies;
        replies.reserve(queued);
        for (int n = 1; n <= queued; ++n)
            replies << QStringLiteral("<read %1>").arg(n);
        standIn->queueReplies(QStringLiteral("read"), replies);
        ports << SerialPortEntry { standIn->portName(), TAVRIN_VID, PHOTODETECTOR_PID };
        standIns.push_back(std::move(standIn));
    }
    const double standInMb = ProcessMemory::residentMb();

    MainWindow window([ports] { return ports; }, QUrl(QStringLiteral("http://127.0.0.1:1/")));
    MainToolBar *toolbar = window.tool_bar_view;
    QElapsedTimer waited;
    waited.start();
    while (toolbar->address_box->count() < detectors && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    toolbar->address_box->setCurrentIndex(0);
    toolbar->connect_action->trigger();
    toolbar->run_action->trigger();
    while (window.consoles().size() < detectors && window.connect_another_action->isVisible()) {
        window.connect_another_action->trigger();
        toolbar->run_action->trigger();
    }
    const QList<DetectorConsole *> consoles = window.consoles();
    if (overview && consoles.size() >= 2) {
        window.main_view->setCurrentPage(window.all_detectors_presenter->view);
        window.all_detectors_presenter->setRatio(consoles.at(0)->name(), consoles.at(1)->name());
    }
    std::printf("%lld consoles measuring, reply delay %d ms, %d s, %s in front\n",
        static_cast<long long>(consoles.size()), delayMs, seconds,
        overview ? "the All page" : "the last detector's tab");

    std::map<QString, Tally> tallies;
    for (DetectorConsole *console : consoles) {
        QObject::connect(console, &DetectorConsole::reading_signal, &app,
            [&tallies](const QString &name, const Reading &reading) {
                Tally &tally = tallies[name];
                if (reading.count != tally.last + 1)
                    ++tally.gaps;
                tally.last = reading.count;
                ++tally.readings;
            });
    }

    // A probe that should run every 4 ms: how late it comes is how long the GUI
    // thread was held.
    constexpr qint64 PROBE_MS = 4;
    qint64 longestStallNs = 0;
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(PROBE_MS);
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        longestStallNs = std::max(longestStallNs, sinceProbe.nsecsElapsed() - PROBE_MS * 1000000);
        sinceProbe.restart();
    });
    const double cpuStart = (double(ProcessorTime::threadNanoseconds()) / 1e9);
    QElapsedTimer wall;
    wall.start();
    probe.start();
    // Leaves the loop without asking the window, which would ask before closing.
    QTimer::singleShot(seconds * 1000, &app, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    const double busy = ((double(ProcessorTime::threadNanoseconds()) / 1e9) - cpuStart)
        / (double(wall.nsecsElapsed()) / 1e9);
    const double residentMb = ProcessMemory::residentMb();

    qint64 worst = 0;
    for (std::size_t i = 0; i < standIns.size(); ++i) {
        const QString name = QStringLiteral("SIPM-A1-%1").arg(3001 + i);
        const Tally &tally = tallies[name];
        worst = std::max(worst, tally.gaps);
        std::printf("%s: %lld readings (%.1f/s), %lld gaps\n", qPrintable(name),
            static_cast<long long>(tally.readings), double(tally.readings) / seconds,
            static_cast<long long>(tally.gaps));
    }
    std::printf("GUI thread busy %.3f of the wall time, longest stall %.1f ms\n", busy,
        double(longestStallNs) / 1e6);
    std::printf("resident %.1f MB (stand-ins and their queues %.1f MB before the window)\n",
        residentMb, standInMb);
    std::printf("worst gaps of one detector: %lld\n", static_cast<long long>(worst));
    window.closeWithoutQuestion();
    return worst == 0 ? 0 : 1;
}
