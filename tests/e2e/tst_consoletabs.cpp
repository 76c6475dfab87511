#include "ListedPorts.h"
#include "MessageBoxes.h"
#include "ModalDialogAnswer.h"
#include "StandIn.h"
#include "StrictTest.h"
#include "TestSettingsStore.h"

#include "BoundedSpinBox.h"
#include "MainWindow.h"
#include "SiPM.h"
#include "SingleYPlot.h"
#include "Themes.h"
#include "VirtualPhotodetector.h"
#include "presenters/AllDetectorsPresenter.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/DetectorConsole.h"
#include "presenters/PdConsolePresenter.h"
#include "views/CentralWidget.h"
#include "views/MainToolBar.h"
#include "views/MenuBar.h"
#include "views/StatusBar.h"
#include "views/console_views/AllDetectorsView.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/PlotControlWidget.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Nothing listens there: an update check fails at once, without leaving the machine.
const QUrl NO_SERVER(QStringLiteral("http://127.0.0.1:1/latest-version.txt"));

constexpr int FIRST_OF_1042 = 1001;
constexpr int FIRST_OF_2002 = 70001;
constexpr int QUEUED = 20000;

// The raw counts of a recording's reading rows, and its event rows apart.
struct RecordedRows
{
    QList<qint64> counts;
    QStringList events;
};

RecordedRows recordedRows(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    RecordedRows rows;
    for (const QByteArray &line : file.readAll().split('\n').mid(1)) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 6)
            continue;
        if (fields.at(2).isEmpty())
            rows.events << QString::fromUtf8(fields.at(5));
        else
            rows.counts << fields.at(2).toLongLong();
    }
    return rows;
}

// Counts first, first + 1, ... without a gap or a repeat.
bool consecutiveFrom(const QList<qint64> &counts, qint64 first)
{
    for (qsizetype i = 0; i < counts.size(); ++i) {
        if (counts.at(i) != first + i)
            return false;
    }
    return true;
}

QList<qint64> countsOf(const QSignalSpy &spy, const QString &name)
{
    QList<qint64> counts;
    for (const QList<QVariant> &arguments : spy) {
        if (arguments.at(0).toString() == name)
            counts << arguments.at(1).value<Reading>().count;
    }
    return counts;
}

} // namespace

// Several stand-in detectors in one console window, each in a tab of its own, driven
// through the window's widgets.
class TestConsoleTabs : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void twoDetectorsMeasureAndRecordEachToItsOwnFile();
    void toolbarShowsTheFrontDetectorAndWritesOnlyToIt();
    void detectorConnectedAlreadyIsRefused();
    void unpluggedDetectorIsFollowedInItsTabWhileTheOtherGoesOn();
    void plotSettingsAreKeptPerDetector();
    void closingAsksOnceAndWritesEveryAnsweredReading();
    void overviewTabComesWithTheSecondDetector();
    void overviewShowsEveryDetectorAndTheirRatio();

private:
    std::unique_ptr<MainWindow> startWithBoth();
    // Connects 1042 through the toolbar, then 2002 beside it.
    void connectBoth(MainWindow &window);
    void recordFront(MainWindow &window, const QString &path);
    void showTab(MainWindow &window, const DetectorConsole *console);
    static DetectorConsole *consoleNamed(const MainWindow &window, const QString &name);

    QTemporaryDir m_settingsDir;
    std::unique_ptr<VirtualPhotodetector> m_a;
    std::unique_ptr<VirtualPhotodetector> m_b;
    std::unique_ptr<ListedPorts> m_ports;
};

void TestConsoleTabs::initTestCase()
{
    QVERIFY(useTestSettingsStore(m_settingsDir));
    qRegisterMetaType<DetectorConsole *>();
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("VELMORA_PROGRAM_DIR")));
    add_open_sans();
}

void TestConsoleTabs::init()
{
    StrictTest::init();
    apply_dark_theme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    QSettings().clear();
    m_a = StandIn::withSerial(1042);
    m_b = StandIn::withSerial(2002);
    QVERIFY(m_a->isValid() && m_b->isValid());
    m_a->queueReplies(QStringLiteral("read"), StandIn::countReplies(FIRST_OF_1042, QUEUED));
    m_b->queueReplies(QStringLiteral("read"), StandIn::countReplies(FIRST_OF_2002, QUEUED));
    m_ports = std::make_unique<ListedPorts>(QStringList { m_a->portName(), m_b->portName() });
}

void TestConsoleTabs::cleanup()
{
    MessageBoxes::closeAll();
    m_a.reset();
    m_b.reset();
}

std::unique_ptr<MainWindow> TestConsoleTabs::startWithBoth()
{
    return std::make_unique<MainWindow>(m_ports->lister(), NO_SERVER);
}

DetectorConsole *TestConsoleTabs::consoleNamed(const MainWindow &window, const QString &name)
{
    for (DetectorConsole *console : window.consoles()) {
        if (console->name() == name)
            return console;
    }
    return nullptr;
}

void TestConsoleTabs::connectBoth(MainWindow &window)
{
    MainToolBar *toolbar = window.tool_bar_view;
    // Two found: the console waits for a choice, as with one console.
    QTRY_COMPARE_WITH_TIMEOUT(toolbar->address_box->count(), 2, 20000);
    QVERIFY(!toolbar->connect_action->isChecked());
    QVERIFY(!window.connect_another_action->isVisible());
    toolbar->address_box->setCurrentIndex(
        toolbar->address_box->findText(QStringLiteral("SIPM-A1-1042"), Qt::MatchStartsWith));
    toolbar->connect_action->trigger();
    QVERIFY(window.pd_presenter->hasDetector());
    QVERIFY(!window.main_view->tab_bar->isVisible());

    // The box now offers the one not connected.
    QVERIFY(window.connect_another_action->isVisible());
    QVERIFY(toolbar->address_box->isEnabled());
    QVERIFY(toolbar->address_box->currentText().startsWith(QStringLiteral("SIPM-A1-2002")));
    window.connect_another_action->trigger();
    QCOMPARE(window.consoles().size(), 2);
    QVERIFY(window.main_view->tab_bar->isVisible());
    QCOMPARE(window.main_view->tab_bar->tabText(0), QStringLiteral("SIPM-A1 1042"));
    QCOMPARE(window.main_view->tab_bar->tabText(1), QStringLiteral("SIPM-A1 2002"));
    QCOMPARE(window.frontConsole()->name(), QStringLiteral("SIPM-A1-2002"));
    QVERIFY(!window.connect_another_action->isVisible());
}

void TestConsoleTabs::recordFront(MainWindow &window, const QString &path)
{
    const ModalDialogAnswer choose(ModalDialogAnswer::choosePath(path));
    window.menu_bar_view->record_action->trigger();
    QVERIFY(choose.answered());
    QVERIFY(window.menu_bar_view->record_action->isChecked());
}

void TestConsoleTabs::showTab(MainWindow &window, const DetectorConsole *console)
{
    window.main_view->tab_bar->setCurrentIndex(
        static_cast<int>(window.main_view->pages().indexOf(console->tab)));
    QCOMPARE(window.frontConsole(), console);
}

void TestConsoleTabs::twoDetectorsMeasureAndRecordEachToItsOwnFile()
{
    const auto window = startWithBoth();
    connectBoth(*window);
    DetectorConsole *a = consoleNamed(*window, QStringLiteral("SIPM-A1-1042"));
    DetectorConsole *b = consoleNamed(*window, QStringLiteral("SIPM-A1-2002"));
    QVERIFY(a && b);
    QCOMPARE(a, window->first_console);
    QSignalSpy readingsA(a, &DetectorConsole::reading_signal);
    QSignalSpy readingsB(b, &DetectorConsole::reading_signal);
    QTemporaryDir folder;
    const QString pathA = folder.filePath(QStringLiteral("a.csv"));
    const QString pathB = folder.filePath(QStringLiteral("b.csv"));
    MainToolBar *toolbar = window->tool_bar_view;

    recordFront(*window, pathB);
    toolbar->run_action->trigger();
    showTab(*window, a);
    // The menu and the toolbar now stand for the first detector, idle and not recording.
    QVERIFY(!window->menu_bar_view->record_action->isChecked());
    QVERIFY(!toolbar->run_action->isChecked());
    QVERIFY(!window->status_bar_view->recording_label->isVisible());
    // Behind its tab, the second detector's plot draws nothing while it measures on.
    QSignalSpy framesB(b->tab->data_plot->signal_plot, &QCustomPlot::afterReplot);
    recordFront(*window, pathA);
    toolbar->run_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(readingsA.size() >= 40 && readingsB.size() >= 80, 30000);
    QCOMPARE(framesB.size(), 0);
    QVERIFY(window->main_view->tab_bar->tabText(0).contains(QStringLiteral("measuring")));
    QVERIFY(window->main_view->tab_bar->tabText(1).contains(QStringLiteral("recording")));

    toolbar->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
    QCoreApplication::sendPostedEvents();
    window->menu_bar_view->record_action->trigger();
    showTab(*window, b);
    QVERIFY(toolbar->run_action->isChecked());
    QVERIFY(window->menu_bar_view->record_action->isChecked());
    // In front again, the plot catches up with what came meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(framesB.size() > 0, 10000);
    toolbar->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
    QVERIFY(b->thread_pool->waitForDone(20000));
    QCoreApplication::sendPostedEvents();
    window->menu_bar_view->record_action->trigger();
    QVERIFY(!window->status_bar_view->recording_label->isVisible());

    // Every reading each console took is in its own file once, in the order answered.
    for (const auto &[path, spy, name, first] :
        { std::tuple(pathA, &readingsA, QStringLiteral("SIPM-A1-1042"), FIRST_OF_1042),
            std::tuple(pathB, &readingsB, QStringLiteral("SIPM-A1-2002"), FIRST_OF_2002) }) {
        const RecordedRows rows = recordedRows(path);
        const QList<qint64> taken = countsOf(*spy, name);
        QCOMPARE(taken.size(), spy->size());
        QCOMPARE(rows.counts, taken);
        QVERIFY(consecutiveFrom(rows.counts, first));
        QVERIFY(rows.events.value(0).startsWith(QStringLiteral("detector %1 ").arg(name)));
    }
    QVERIFY(MessageBoxes::open(QStringLiteral("Communication Error")) == nullptr);

    // Disconnecting the front detector closes its tab; the window is the plain one again.
    toolbar->connect_action->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(window->consoles().size(), 1, 10000);
    QVERIFY(!window->main_view->tab_bar->isVisible());
    QCOMPARE(window->frontConsole(), a);
    QVERIFY(toolbar->connect_action->isChecked());
    QVERIFY(toolbar->run_action->isEnabled());
    QVERIFY(!toolbar->search_action->isEnabled());
    QVERIFY(a->tab->isVisible());
}

void TestConsoleTabs::toolbarShowsTheFrontDetectorAndWritesOnlyToIt()
{
    {
        SiPM first(m_a->portName());
        first.setBaseline(100);
        first.setPrecision(3);
        first.setTempCompensation(true);
        SiPM second(m_b->portName());
        second.setBaseline(-50);
        second.setPrecision(1);
        second.setTempCompensation(false);
    }
    const auto window = startWithBoth();
    connectBoth(*window);
    DetectorConsole *a = consoleNamed(*window, QStringLiteral("SIPM-A1-1042"));
    const MainToolBar *toolbar = window->tool_bar_view;
    m_a->clearCommandsReceived();
    m_b->clearCommandsReceived();

    QCOMPARE(toolbar->baseline_spinbox->value(), -50);
    QCOMPARE(toolbar->precision_box->currentText(), "Low");
    QVERIFY(!toolbar->temp_comp_action->isChecked());
    QCOMPARE(window->status_bar_view->temp_comp_label->text(), "Temp. compensation: off");
    showTab(*window, a);
    QCOMPARE(toolbar->baseline_spinbox->value(), 100);
    QCOMPARE(toolbar->precision_box->currentText(), "High");
    QVERIFY(toolbar->temp_comp_action->isChecked());
    QCOMPARE(window->status_bar_view->temp_comp_label->text(), "Temp. compensation: on");
    // Showing a detector's settings writes nothing to either.
    QCOMPARE(m_a->commandsReceived(), QStringList());
    QCOMPARE(m_b->commandsReceived(), QStringList());

    showTab(*window, consoleNamed(*window, QStringLiteral("SIPM-A1-2002")));
    toolbar->baseline_spinbox->setValue(-70);
    toolbar->temp_comp_action->trigger();
    QCOMPARE(m_b->baseline(), -70);
    QVERIFY(m_b->tempCompensation());
    QCOMPARE(m_a->baseline(), 100);
    QVERIFY(m_a->tempCompensation());
    QCOMPARE(m_a->commandsReceived(), QStringList());
    showTab(*window, a);
    QCOMPARE(toolbar->baseline_spinbox->value(), 100);
    showTab(*window, consoleNamed(*window, QStringLiteral("SIPM-A1-2002")));
    QCOMPARE(toolbar->baseline_spinbox->value(), -70);
    QVERIFY(toolbar->temp_comp_action->isChecked());
}

void TestConsoleTabs::detectorConnectedAlreadyIsRefused()
{
    const auto window = startWithBoth();
    connectBoth(*window);
    const QVariant first
        = window->tool_bar_view->address_box->itemData(window->tool_bar_view->address_box->findText(
            QStringLiteral("SIPM-A1-1042"), Qt::MatchStartsWith));
    window->connectAnother(first.value<TavrinDeviceDetails>());
    QVERIFY(MessageBoxes::open(QStringLiteral("Already Connected")) != nullptr);
    QCOMPARE(window->consoles().size(), 2);
    QCOMPARE(window->frontConsole()->name(), QStringLiteral("SIPM-A1-2002"));
}

void TestConsoleTabs::unpluggedDetectorIsFollowedInItsTabWhileTheOtherGoesOn()
{
    const auto window = startWithBoth();
    window->menu_bar_view->reconnect_action->trigger();
    connectBoth(*window);
    DetectorConsole *a = consoleNamed(*window, QStringLiteral("SIPM-A1-1042"));
    DetectorConsole *b = consoleNamed(*window, QStringLiteral("SIPM-A1-2002"));
    QSignalSpy readingsA(a, &DetectorConsole::reading_signal);
    QSignalSpy readingsB(b, &DetectorConsole::reading_signal);
    MainToolBar *toolbar = window->tool_bar_view;
    toolbar->run_action->trigger();
    showTab(*window, a);
    toolbar->run_action->trigger();
    showTab(*window, b);
    QTRY_VERIFY_WITH_TIMEOUT(readingsA.size() >= 20 && readingsB.size() >= 20, 30000);

    const auto back = StandIn::withSerial(1042);
    QVERIFY(back->isValid());
    back->queueReplies(QStringLiteral("read"), StandIn::countReplies(FIRST_OF_1042 + 5000, QUEUED));
    m_ports->set({ m_b->portName() });
    m_a->vanishAfter(0);
    QTRY_VERIFY_WITH_TIMEOUT(a->pd_presenter->isReconnecting(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        window->main_view->tab_bar->tabText(0).contains(QStringLiteral("waiting")), 10000);
    // The wait is the first detector's: the front tab's status bar does not show it.
    const qsizetype readingsBWhenLost = readingsB.size();
    QTRY_VERIFY_WITH_TIMEOUT(readingsB.size() >= readingsBWhenLost + 40, 30000);
    QVERIFY(!window->status_bar_view->reconnect_label->isVisible());
    QVERIFY(toolbar->run_action->isChecked());

    m_ports->set({ m_b->portName(), back->portName() });
    const qsizetype readingsAWhenLost = readingsA.size();
    QTRY_VERIFY_WITH_TIMEOUT(readingsA.size() >= readingsAWhenLost + 20, 30000);
    QVERIFY(!window->main_view->tab_bar->tabText(0).contains(QStringLiteral("waiting")));
    QCOMPARE(window->consoles().size(), 2);
    QVERIFY(MessageBoxes::open(QStringLiteral("Communication Error")) == nullptr);
    // The other detector's readings went on without a gap throughout.
    QVERIFY(consecutiveFrom(countsOf(readingsB, b->name()), FIRST_OF_2002));
    const QList<qint64> countsA = countsOf(readingsA, a->name());
    QCOMPARE(countsA.last(), FIRST_OF_1042 + 5000 + (countsA.size() - readingsAWhenLost) - 1);
}

void TestConsoleTabs::plotSettingsAreKeptPerDetector()
{
    const auto window = startWithBoth();
    connectBoth(*window);
    DetectorConsole *b = consoleNamed(*window, QStringLiteral("SIPM-A1-2002"));
    const int usual = window->pd_presenter->plot_presenter()->data_length();
    // A detector never seen before starts from the console's own settings.
    QCOMPARE(b->pd_presenter->plot_presenter()->data_length(), usual);
    BoundedSpinBox *points = b->tab->plot_controls->data_points_box;
    points->setValue(usual / 2);
    emit points->editingFinished();
    QCOMPARE(b->pd_presenter->plot_presenter()->data_length(), usual / 2);

    window->tool_bar_view->connect_action->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(window->consoles().size(), 1, 10000);
    QCOMPARE(window->pd_presenter->plot_presenter()->data_length(), usual);
    window->tool_bar_view->address_box->setCurrentIndex(
        window->tool_bar_view->address_box->findText(
            QStringLiteral("SIPM-A1-2002"), Qt::MatchStartsWith));
    window->connect_another_action->trigger();
    b = consoleNamed(*window, QStringLiteral("SIPM-A1-2002"));
    QVERIFY(b);
    QCOMPARE(b->pd_presenter->plot_presenter()->data_length(), usual / 2);
    QCOMPARE(window->pd_presenter->plot_presenter()->data_length(), usual);
}

void TestConsoleTabs::closingAsksOnceAndWritesEveryAnsweredReading()
{
    const auto window = startWithBoth();
    connectBoth(*window);
    DetectorConsole *a = consoleNamed(*window, QStringLiteral("SIPM-A1-1042"));
    DetectorConsole *b = consoleNamed(*window, QStringLiteral("SIPM-A1-2002"));
    QSignalSpy readingsA(a, &DetectorConsole::reading_signal);
    QSignalSpy readingsB(b, &DetectorConsole::reading_signal);
    QTemporaryDir folder;
    const QString pathA = folder.filePath(QStringLiteral("a.csv"));
    const QString pathB = folder.filePath(QStringLiteral("b.csv"));
    recordFront(*window, pathB);
    window->tool_bar_view->run_action->trigger();
    showTab(*window, a);
    recordFront(*window, pathA);
    window->tool_bar_view->run_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(readingsA.size() >= 20 && readingsB.size() >= 20, 30000);

    {
        const ModalDialogAnswer yes(ModalDialogAnswer::pressButton(QMessageBox::Yes));
        QVERIFY(window->close());
        QVERIFY(yes.answered());
    }
    // Every reading each stand-in answered is in its detector's file, once and in order.
    for (const auto &[path, standIn, first] : { std::tuple(pathA, m_a.get(), FIRST_OF_1042),
             std::tuple(pathB, m_b.get(), FIRST_OF_2002) }) {
        const RecordedRows rows = recordedRows(path);
        QCOMPARE(rows.counts.size(), qsizetype(standIn->readRepliesSent().size()));
        QVERIFY(consecutiveFrom(rows.counts, first));
    }
}

void TestConsoleTabs::overviewTabComesWithTheSecondDetector()
{
    const auto window = startWithBoth();
    QWidget *overview = window->all_detectors_presenter->view;
    QSignalSpy added(window.get(), &MainWindow::detector_added);
    QSignalSpy removed(window.get(), &MainWindow::detector_removed);
    QVERIFY(!overview->isVisible());
    connectBoth(*window);
    const QTabBar *tabs = window->main_view->tab_bar;
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(2), QStringLiteral("All"));
    QCOMPARE(added.size(), 2);
    DetectorConsole *front = window->frontConsole();

    window->main_view->setCurrentPage(overview);
    QVERIFY(overview->isVisible());
    // The toolbar stays with the detector last in front.
    QCOMPARE(window->frontConsole(), front);
    QVERIFY(window->tool_bar_view->connect_action->isChecked());

    window->tool_bar_view->connect_action->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(window->consoles().size(), 1, 10000);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(0).toString(), QStringLiteral("SIPM-A1-2002"));
    QCOMPARE(tabs->count(), 1);
    QVERIFY(!tabs->isVisible());
    QVERIFY(!overview->isVisible());
    QVERIFY(window->main_view->console_tab->isVisible());
}

// Constant counts make every ratio the same whichever readings are paired: anything
// else on the plot or in its figures is a reading lost, invented or misread.
void TestConsoleTabs::overviewShowsEveryDetectorAndTheirRatio()
{
    constexpr int SIGNAL = 3000;
    constexpr int REFERENCE = 1200;
    constexpr int ZERO_EVERY = 10;
    QStringList reference;
    for (int i = 1; i <= QUEUED; ++i)
        reference << QStringLiteral("<read %1>").arg(i % ZERO_EVERY == 0 ? 0 : REFERENCE);
    m_a->clearReplies();
    m_b->clearReplies();
    m_a->queueReplies(QStringLiteral("read"), QStringList(QUEUED, QStringLiteral("<read 3000>")));
    m_b->queueReplies(QStringLiteral("read"), reference);
    const auto window = startWithBoth();
    connectBoth(*window);
    AllDetectorsPresenter *overview = window->all_detectors_presenter.get();
    QCOMPARE(overview->detectors(),
        QStringList({ QStringLiteral("SIPM-A1-1042"), QStringLiteral("SIPM-A1-2002") }));
    window->main_view->setCurrentPage(overview->view);
    overview->setRatio(QStringLiteral("SIPM-A1-1042"), QStringLiteral("SIPM-A1-2002"));
    DetectorConsole *a = consoleNamed(*window, QStringLiteral("SIPM-A1-1042"));
    DetectorConsole *b = consoleNamed(*window, QStringLiteral("SIPM-A1-2002"));
    QSignalSpy readingsA(a, &DetectorConsole::reading_signal);
    QSignalSpy readingsB(b, &DetectorConsole::reading_signal);
    a->run(true);
    b->run(true);
    QTRY_VERIFY_WITH_TIMEOUT(readingsA.size() >= 100 && readingsB.size() >= 100, 30000);
    a->run(false);
    b->run(false);
    QVERIFY(a->thread_pool->waitForDone(20000));
    QVERIFY(b->thread_pool->waitForDone(20000));
    QCoreApplication::sendPostedEvents();

    overview->drawFrame();
    const RatioSeries::Statistics figures = overview->shownStatistics();
    const qsizetype zeros
        = std::count_if(readingsB.cbegin(), readingsB.cend(), [](const QList<QVariant> &arguments) {
              return arguments.at(1).value<Reading>().count == 0;
          });
    QVERIFY(zeros > 0);
    QVERIFY(figures.pairs > 0);
    // Each signal reading is a ratio, a reading without a reference near it, one whose
    // reference counted 0, or one still waiting for a later reference reading.
    const qsizetype settled = figures.pairs + figures.unpaired + figures.reference_not_positive;
    QVERIFY(settled <= readingsA.size());
    QVERIFY2(settled >= readingsA.size() - 5,
        qPrintable(
            QStringLiteral("%1 of %2 signal readings settled").arg(settled).arg(readingsA.size())));
    QCOMPARE(figures.mean, double(SIGNAL) / REFERENCE);
    QCOMPARE(figures.minimum, double(SIGNAL) / REFERENCE);
    QCOMPARE(figures.maximum, double(SIGNAL) / REFERENCE);
    QCOMPARE(figures.standard_deviation + 1.0, 1.0);
    QCOMPARE(overview->view->pairs_label->text(), QString::number(figures.pairs));
    QVERIFY(overview->view->mean_label->text().startsWith(QStringLiteral("2.5")));

    // Readings of two detectors taken at one moment share one time line.
    const Reading lastA = readingsA.last().at(1).value<Reading>();
    const Reading lastB = readingsB.last().at(1).value<Reading>();
    QVERIFY(
        std::chrono::abs(lastA.time.monotonic - lastB.time.monotonic) < std::chrono::seconds(5));
    QVERIFY(std::abs(lastA.time.wall_ms - lastB.time.wall_ms) < 5000);
}

QTEST_MAIN(TestConsoleTabs)
#include "tst_consoletabs.moc"
