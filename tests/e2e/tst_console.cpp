/*
 * Runs the whole console as a Qt Test suite in one process. main builds the Application with an
 * error hook that forwards each ErrorInfo to the test object, and QTest::qExec then runs the
 * private slots. init gives every test empty settings, the dark theme and a fresh
 * VirtualPhotodetector, and cleanup closes leftover message boxes and drops the device. Each test
 * opens a MainWindow whose port lister returns that device's port, or a ListedPorts list it edits
 * to unplug and replug detectors. The test drives toolbar actions, menu entries, keys and buttons,
 * and answers modal dialogs through ModalDialogAnswer objects made before the triggering call. It
 * waits with QTRY_* time-outs on presenter and widget state, then checks widgets, the device's
 * received commands, settings and written files.
 */
#include "ListedPorts.h"
#include "Log.h"
#include "LogCapture.h"
#include "MessageBoxes.h"
#include "ModalDialogAnswer.h"
#include "StandIn.h"
#include "StrictTest.h"
#include "TestSettingsStore.h"

#include "Application.h"
#include "AutoSizeControlButton.h"
#include "BoundedSpinBox.h"
#include "MainWindow.h"
#include "MarkerLine.h"
#include "SiPM.h"
#include "SingleYPlot.h"
#include "Startup.h"
#include "Themes.h"
#include "VirtualPhotodetector.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/MarkerPresenter.h"
#include "presenters/MenuBarPresenter.h"
#include "presenters/PdConsolePresenter.h"
#include "presenters/RecordingPresenter.h"
#include "presenters/StatisticsPresenter.h"
#include "usb_ids.h"
#include "util/TerminationSignals.h"
#include "views/CentralWidget.h"
#include "views/MainToolBar.h"
#include "views/MenuBar.h"
#include "views/StatusBar.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/CountLCD.h"
#include "views/console_views/DataDisplay.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/MarkerListView.h"
#include "views/console_views/MarkerTextField.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/console_views/PlotViewBar.h"
#include "views/console_views/StatisticsPanel.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <csignal>
#include <functional>
#include <limits>
#include <memory>

using namespace std::chrono_literals;

// The number field of a window.
using NumberField = std::function<QAbstractSpinBox *(const MainWindow &)>;
// Lets a QTest data column hold a NumberField function; QTest::addColumn and QFETCH need the type
// registered with the meta-type system.
Q_DECLARE_METATYPE(NumberField)

namespace {

// Nothing listens there: an update check fails at once, without leaving the machine.
const QUrl NO_SERVER(QStringLiteral("http://127.0.0.1:1/latest-version.txt"));

// The rows of a recorded .csv file after its header, each split into its fields.
QList<QStringList> csvRows(const QString &path)
{
    // A file that cannot be opened yields no rows, so a caller's later size or content checks fail
    // on it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    // split('\n') leaves each line's '\r', which trimmed removes, and mid(1) drops the header. The
    // empty piece after the final newline is skipped. Example: "h\r\na,b\r\n" splits to "h\r",
    // "a,b\r" and "", and gives the single row {"a","b"}.
    for (const QByteArray &line : file.readAll().split('\n').mid(1)) {
        if (!line.isEmpty())
            rows << QString::fromUtf8(line.trimmed()).split(QLatin1Char(','));
    }
    // Fields are split on every comma, with no quoting, so each row has as many fields as its line
    // has commas plus one.
    return rows;
}

// The rows that open a recording of the simulated detector as the console finds it:
// which detector, its settings and the zero offset.
const QStringList START_ROWS { "detector SIPM-A1-1042 (firmware 1.2.0)", "precision 2",
    "baseline 0", "temperature compensation on", "zero offset off" };

// Whether an event row names the detector or a setting rather than something that
// happened to the measurement.
bool isSettingsRow(const QString &event)
{
    // Static, so the pattern is compiled once for all calls. The ^ and $ anchors make the whole
    // event text match one alternative. "baseline -5" and "zero offset off" match, while "detector
    // lost" and "marker 1: x" do not.
    static const QRegularExpression settings(QStringLiteral(
        "^(detector \\S+ \\(firmware \\S+\\)|precision \\d|baseline -?\\d+|temperature "
        "compensation (on|off)|zeroed: baseline -?\\d+|zero offset (-?\\d+|off))$"));
    // An empty event, as on a reading row, matches no alternative and so counts as not a settings
    // row.
    return settings.match(event).hasMatch();
}

// Whether the box's field is wide enough for the whole text of its current item.
bool showsWholeItem(const QComboBox &box)
{
    // Builds the same style option the combo box paints itself with, so subControlRect returns the
    // edit field as the current style and theme lay it out.
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    option.frame = box.hasFrame();
    option.currentText = box.currentText();
    const QRect field = box.style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    // Compares the current text's width in pixels with the field's width; a text exactly as wide
    // as the field counts as shown whole.
    return box.fontMetrics().horizontalAdvance(option.currentText) <= field.width();
}

// Where the toolbar's controls stand.
QList<QRect> controlPlaces(const QToolBar &toolbar)
{
    // The rectangles are in the toolbar's own coordinates and follow the order of actions(), so
    // two calls can be compared element by element.
    QList<QRect> places;
    for (QAction *action : toolbar.actions())
        places << toolbar.actionGeometry(action);
    return places;
}

} // namespace

// The whole console in this process, driven through its widgets against a virtual
// photodetector on a pseudo-terminal, as the person at the instrument would.
class TestConsole : public StrictTest
{
    Q_OBJECT

public:
    // Collects every error the Application passes to its hook, as set up in main; tests check that
    // the list stays empty or read its first entry.
    void hook(const ErrorInfo &error) { m_hooked << error; }

private slots:
    // Qt Test calls these by name: initTestCase once before all tests, init before each test and
    // cleanup after each one.
    void initTestCase();
    void init();
    void cleanup();

    // Each test starts from init's state and builds its own window, which its unique_ptr destroys
    // when the test function returns.
    void singleDetectorConnectsAtStartAndShowsItsSettings();
    void runFollowsTheDeviceAndStopEndsTheReadings();
    void automaticZeroingHoldsTheToolbarAndReturnsWithTheNewBaseline();
    void savingWritesThePlottedCounts();
    void detectorVanishingMidMeasurementIsReported();
    void silentDetectorGoesToTheErrorHook();
    void unreadableRepliesAreReported();
    void simulatedDetectorZeroedReadsNearZero();
    void baselineAboveTheLimitIsSetToTheLimit();
    // A _data slot adds rows, and the test slot of the same name then runs once per row, reading
    // each column with QFETCH.
    void settingAnsweredWithAnotherValueIsShownAsHeld_data();
    void settingAnsweredWithAnotherValueIsShownAsHeld();
    void settingsComeBackAtTheNextStart();
    void updateCheckOnStartupRunsOnce();
    void terminationSignalSavesAndStops();
    void closingWhileMeasuringAsks_data();
    void closingWhileMeasuringAsks();
    void closingWhileZeroingAsks();
    void recordingHoldsEveryReadingOnceAcrossStopAndRun();
    void recordingWhoseFolderGoesEndsAndTheMeasurementGoesOn();
    void recordingDialogProposesANameAndTheMenuOffersToStop();
    void plotViewControlsAreInReach();
    void markerKeyMarksTheLatestReadingOnThePlotAndInTheList();
    void markerKeyWorksFromANumberField_data();
    void markerKeyWorksFromANumberField();
    void measureShowsTheViewsStatisticsAndCopiesThem();
    void varianceToMeanFollowsTheDetectorsBaseline();
    void markersAreRowsOfTheRecordingAtTheirOwnTime();
    void replugWhileRecordingLosesNoReading();
    void detectorThatStaysAwayEndsAsWithoutReconnecting();
    void gapLineStandsAtTheFirstReadingAfterAReconnection();
    void addressBoxShowsItsWholeItem();
    void storedGeometryOpensWithinTheScreen_data();
    void storedGeometryOpensWithinTheScreen();

private:
    // The first overload lists only the simulated device; the second takes its list from a
    // ListedPorts that the test can change while the window runs.
    std::unique_ptr<MainWindow> start();
    std::unique_ptr<MainWindow> start(const ListedPorts &ports);
    // Starts a recording into the given file by answering the file dialog that the record menu
    // entry opens.
    void recordTo(MainWindow &window, const QString &path);
    void waitForConnection(const MainWindow &window);
    // The measurement ended and the detector let go: the toolbar offers the search.
    void waitForNotConnected(const MainWindow &window);
    // Writes these settings into the device before any window connects, so the console finds them
    // already set there.
    void setUpDetector(int baseline, int precision, bool temp_comp);

    // Backs the settings store for the whole run; it lives as long as the test object, so stored
    // values survive between the two starts within one test.
    QTemporaryDir m_settingsDir;
    // Recreated in init and released in cleanup, so no test sees the replies, commands or settings
    // another test left on the device.
    std::unique_ptr<VirtualPhotodetector> m_device;
    // Filled by hook; init empties it before each test.
    QList<ErrorInfo> m_hooked;
};

void TestConsole::initTestCase()
{
    // Directs the settings to the store on the temporary folder; a failure here in initTestCase
    // makes Qt Test skip every test.
    QVERIFY(useTestSettingsStore(m_settingsDir));
    // The program's folder comes from an environment variable; the run stops when that folder
    // cannot be made current.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("VELMORA_PROGRAM_DIR")));
    add_open_sans();
}

void TestConsole::init()
{
    // The base class's setup runs first, before the theme, settings and device are reset.
    StrictTest::init();
    // The platform's palette, as start-up leaves it, is dark.
    apply_dark_theme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    // Every test starts as a first start with nothing stored; tests that need stored values write
    // them after this.
    QSettings().clear();
    m_hooked.clear();
    // A new device for each test, so its replies, queued readings and command log start empty.
    m_device = std::make_unique<VirtualPhotodetector>();
    // Stops the test at once if the device could not be set up.
    QVERIFY(m_device->isValid());
    // Keeps automatic zeroing short for the tests that wait on it; closingWhileZeroingAsks raises
    // this to 2 s so that zeroing is still going when the window closes.
    m_device->setZeroDuration(300ms);
}

void TestConsole::cleanup()
{
    // Boxes a test left open must not reach the next one.
    MessageBoxes::closeAll();
    // Destroyed after the boxes are closed; each test's window, held by a local unique_ptr, is
    // already gone by this point.
    m_device.reset();
}

std::unique_ptr<MainWindow> TestConsole::start()
{
    // Pairs the device's port with the vendor and product IDs from usb_ids.h, so the console's
    // search treats the port as a photodetector.
    const SerialPortEntry entry { m_device->portName(), TAVRIN_VID, PHOTODETECTOR_PID };
    // The lambda captures the entry by value and returns that one port on every call, so the
    // detector never leaves the list. NO_SERVER turns any update check into an immediate failure.
    return std::make_unique<MainWindow>(
        [entry] { return QList<SerialPortEntry> { entry }; }, NO_SERVER);
}

std::unique_ptr<MainWindow> TestConsole::start(const ListedPorts &ports)
{
    // The window asks the ListedPorts for its lister, so a later ports.set changes what the
    // console's next search finds.
    return std::make_unique<MainWindow>(ports.lister(), NO_SERVER);
}

void TestConsole::recordTo(MainWindow &window, const QString &path)
{
    // Made before the trigger because the file dialog is answered while trigger runs; answered()
    // is checked straight after it.
    const ModalDialogAnswer choose(ModalDialogAnswer::choosePath(path));
    window.menu_bar_view->record_action->trigger();
    QVERIFY(choose.answered());
    // A checked record entry shows that the recording began with the chosen file.
    QVERIFY(window.menu_bar_view->record_action->isChecked());
}

void TestConsole::waitForNotConnected(const MainWindow &window)
{
    const MainToolBar *toolbar = window.tool_bar_view;
    // Allows up to 10 s for the presenter to drop the detector, then checks the toolbar once
    // without waiting further.
    QTRY_VERIFY_WITH_TIMEOUT(!window.pd_presenter->hasDetector(), 10000);
    QVERIFY(!toolbar->connect_action->isChecked());
    QVERIFY(!toolbar->run_action->isChecked());
    QVERIFY(!toolbar->run_action->isEnabled());
    QVERIFY(toolbar->search_action->isEnabled());
}

void TestConsole::waitForConnection(const MainWindow &window)
{
    // The search and connection may take up to 20 s; the checked connect action confirms the
    // toolbar followed the presenter.
    QTRY_VERIFY_WITH_TIMEOUT(window.pd_presenter->hasDetector(), 20000);
    QVERIFY(window.tool_bar_view->connect_action->isChecked());
}

void TestConsole::setUpDetector(int baseline, int precision, bool temp_comp)
{
    // Opens the device's port with the SiPM driver directly, before any window exists, and sets
    // the three values through it.
    SiPM detector(m_device->portName());
    detector.setBaseline(baseline);
    detector.setPrecision(precision);
    detector.setTempCompensation(temp_comp);
    // Forgets the commands just sent, so later checks of commandsReceived see only what the
    // console sent.
    m_device->clearCommandsReceived();
}

void TestConsole::singleDetectorConnectsAtStartAndShowsItsSettings()
{
    // Precision 1 is the level the precision box shows as "Low", and the baseline of 123 must
    // reappear in the spin box.
    setUpDetector(123, 1, true);
    const auto window = start();
    waitForConnection(*window);

    const MainToolBar *toolbar = window->tool_bar_view;
    QCOMPARE(toolbar->address_box->count(), 1);
    // The address box item shows the detector's name followed by its port in parentheses.
    QCOMPARE(toolbar->address_box->currentText(),
        QStringLiteral("SIPM-A1-1042 (%1)").arg(m_device->portName()));
    QCOMPARE(toolbar->baseline_spinbox->value(), 123);
    QCOMPARE(toolbar->precision_box->currentText(), "Low");
    QVERIFY(toolbar->temp_comp_action->isChecked());
    QVERIFY(toolbar->run_action->isEnabled());
    // While connected the search is disabled, and Run becomes available.
    QVERIFY(!toolbar->search_action->isEnabled());
    // The title names the program and its version.
    QCOMPARE(window->windowTitle(), "Tavrin Velmora 1.0.0");
    // The compensation's state, readable without the checked look of its button.
    const QLabel *tempComp = window->status_bar_view->temp_comp_label;
    // Visible only while a detector is connected; the check after disconnecting expects it hidden.
    QVERIFY(tempComp->isVisible());
    QCOMPARE(tempComp->text(), "Temp. compensation: on");
    // The label is checked straight after the trigger with no wait, so the toggle updates it
    // before trigger returns.
    toolbar->temp_comp_action->trigger();
    QCOMPARE(tempComp->text(), "Temp. compensation: off");
    // Triggering the checked connect action disconnects, and waitForNotConnected checks the
    // toolbar that results.
    toolbar->connect_action->trigger();
    waitForNotConnected(*window);
    QVERIFY(!tempComp->isVisible());
}

void TestConsole::runFollowsTheDeviceAndStopEndsTheReadings()
{
    const auto window = start();
    waitForConnection(*window);
    const DataDisplay *display = window->main_view->console_tab->data_display;
    // A reference to the presenter's buffer, which grows as readings arrive and can be read after
    // the measurement stops.
    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();

    window->tool_bar_view->run_action->trigger();
    // At least 20 readings, so the LCD has had time to follow several of them.
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 20, 20000);
    // The LCD should show the newest reading; while readings keep coming QTRY retries until the
    // LCD and the buffer's last value agree.
    QTRY_COMPARE_WITH_TIMEOUT(
        display->measure_lcd->value(), static_cast<double>(buffer.at(buffer.size() - 1)), 10000);
    QVERIFY(display->measure_lcd->value() > 0);
    // The temperature field carries its unit after a space.
    QVERIFY(window->status_bar_view->temperature_value->text().endsWith(QStringLiteral(" °C")));

    // The second trigger of Run stops the measurement.
    window->tool_bar_view->run_action->trigger();
    // Waits until every task in the window's thread pool has finished, so no worker is still
    // reading from the device.
    QVERIFY(window->thread_pool.waitForDone(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!window->pd_presenter->isRunning(), 10000);
    // Delivers readings already queued from the worker, so the counts taken next are final.
    QCoreApplication::sendPostedEvents();
    const qsizetype ended = buffer.size();
    const qsizetype commands = m_device->commandsReceived().size();
    // One more turn of the event loop: neither the buffer nor the device's command log may grow,
    // which shows that nothing polls after Stop.
    QCoreApplication::processEvents();
    QCOMPARE(buffer.size(), ended);
    QCOMPARE(m_device->commandsReceived().size(), commands);
    // Makes sure the device did receive commands, so the equal counts above are not simply zero
    // against zero.
    QVERIFY(!m_device->commandsReceived().isEmpty());
}

void TestConsole::automaticZeroingHoldsTheToolbarAndReturnsWithTheNewBaseline()
{
    const auto window = start();
    waitForConnection(*window);
    const MainToolBar *toolbar = window->tool_bar_view;

    // Starts automatic zeroing on the device.
    toolbar->auto_baseline_action->trigger();
    // While zeroing runs every toolbar action is disabled; a failure message names the action by
    // its text.
    for (const QAction *action : { toolbar->search_action, toolbar->connect_action,
             toolbar->auto_baseline_action, toolbar->temp_comp_action, toolbar->run_action })
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    QVERIFY(!toolbar->precision_box->isEnabled());
    QVERIFY(!toolbar->baseline_spinbox->isEnabled());

    // Run being enabled again marks the end of zeroing; this is allowed up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(toolbar->run_action->isEnabled(), 20000);
    // The spin box shows the baseline that zeroing left on the device.
    QCOMPARE(toolbar->baseline_spinbox->value(), m_device->baseline());
    // The console is still connected afterwards, so the search stays disabled.
    QVERIFY(toolbar->connect_action->isEnabled());
    QVERIFY(toolbar->connect_action->isChecked());
    QVERIFY(!toolbar->search_action->isEnabled());
    // The device logs each command in angle brackets, as "<zero>" here and "<baseline 10000>"
    // elsewhere.
    QVERIFY(m_device->commandsReceived().contains(QStringLiteral("<zero>")));
}

void TestConsole::savingWritesThePlottedCounts()
{
    const auto window = start();
    waitForConnection(*window);
    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
    window->tool_bar_view->run_action->trigger();
    // At least ten readings, then Stop; sendPostedEvents makes sure the buffer holds every reading
    // before it is compared with the file.
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 10, 20000);
    window->tool_bar_view->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
    QCoreApplication::sendPostedEvents();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    // Answers the save dialog with the file to write.
    const ModalDialogAnswer choose(ModalDialogAnswer::choosePath(path));
    window->main_view->console_tab->plot_controls->save_button->click();
    QVERIFY(choose.answered());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray expected;
    // The expected file is each buffered count on a line of its own ending in CRLF, with no
    // header: counts 5 and 7 give "5\r\n7\r\n".
    for (qsizetype i = 0; i < buffer.size(); ++i)
        expected += QByteArray::number(buffer.at(i)) + "\r\n";
    QCOMPARE(file.readAll(), expected);
    // The status bar names the file that was written.
    QCOMPARE(window->status_bar_view->currentMessage(), "Data saved to " + path);
}

void TestConsole::detectorVanishingMidMeasurementIsReported()
{
    const auto window = start();
    waitForConnection(*window);
    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
    window->tool_bar_view->run_action->trigger();
    // Three readings show that the measurement is running before the device goes away.
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 3, 20000);

    // The device disappears while the console is reading from it.
    m_device->vanishAfter(0);
    // Allows up to 30 s for the console to give up and open the box.
    QTRY_VERIFY_WITH_TIMEOUT(MessageBoxes::open(QStringLiteral("Communication Error")), 30000);
    QCOMPARE(MessageBoxes::open(QStringLiteral("Communication Error"))->text(),
        "Unable to communicate with the device, please check the connection and try again.");
    waitForNotConnected(*window);
    // The loss is reported through the box only; nothing reaches the error hook.
    QVERIFY(m_hooked.isEmpty());
}

void TestConsole::silentDetectorGoesToTheErrorHook()
{
    // It answers the search, then nothing to the first query of the connection.
    m_device->setRawReply(QStringLiteral("baseline?"), QByteArray());
    const auto window = start();
    // Waits up to 30 s for the failure to reach the hook.
    QTRY_VERIFY_WITH_TIMEOUT(!m_hooked.isEmpty(), 30000);

    // The message repeats the command in angle brackets and ends right after "response = ", since
    // the reply was empty.
    QCOMPARE(m_hooked.first().kind(), "InvalidResponseError");
    QCOMPARE(m_hooked.first().message(), "Response error: command = <baseline?>; response = ");
    // No Connection Error box opens: this failure goes to the hook, and the console is left
    // unconnected.
    QVERIFY(MessageBoxes::open(QStringLiteral("Connection Error")) == nullptr);
    QVERIFY(!window->pd_presenter->hasDetector());
    QVERIFY(!window->tool_bar_view->connect_action->isChecked());
    QVERIFY(!window->tool_bar_view->run_action->isEnabled());
}

void TestConsole::unreadableRepliesAreReported()
{
    const auto window = start();
    waitForConnection(*window);
    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
    window->tool_bar_view->run_action->trigger();
    // Three readings first, so the bad replies come in the middle of a measurement.
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 3, 20000);

    // About 15 s: three of the driver's read time-outs.
    m_device->setReply(QStringLiteral("read"), QStringLiteral("<read 1e3>"));
    // Sixty seconds leaves room above the roughly 15 s that the three time-outs take.
    QTRY_VERIFY_WITH_TIMEOUT(MessageBoxes::open(QStringLiteral("Communication Error")), 60000);
    QCOMPARE(MessageBoxes::open(QStringLiteral("Communication Error"))->text(),
        "The photodetector's replies cannot be read, so the measurement was stopped. Check the "
        "detector and its cable, then connect again.");
    waitForNotConnected(*window);
    // Unreadable replies end the measurement through the box, not through the error hook.
    QVERIFY(m_hooked.isEmpty());
}

void TestConsole::simulatedDetectorZeroedReadsNearZero()
{
    // A steady light, so that what zeroing removes stays removed.
    m_device->setLightShow(false);
    const auto window = start();
    waitForConnection(*window);
    const MainToolBar *toolbar = window->tool_bar_view;
    // Records every reading the presenter emits; the first argument of each emission is a Reading.
    QSignalSpy readings(window->pd_presenter, &PdConsolePresenter::reading_signal);
    // QVERIFY leaves only the lambda: the caller checks for a failure.
    const auto measure = [&] {
        // Cleared on each call, so each mean covers only that measurement's readings.
        readings.clear();
        toolbar->run_action->trigger();
        // Fifty readings make the mean steady enough to compare with the noise width.
        QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 50, 20000);
        toolbar->run_action->trigger();
        QVERIFY(window->thread_pool.waitForDone(20000));
        // Waits until the presenter has fully stopped before the readings are averaged.
        QTRY_VERIFY_WITH_TIMEOUT(!window->pd_presenter->isRunning(), 10000);
    };
    const auto mean = [&readings] {
        double sum = 0.0;
        // Averages the zeroed value of each reading, the count after the console's baseline is
        // taken off.
        for (const QList<QVariant> &reading : std::as_const(readings))
            sum += static_cast<double>(reading.at(0).value<Reading>().zeroed);
        return sum / static_cast<double>(readings.size());
    };
    // The device's noise width sets both thresholds: with a width of 5, the first mean must exceed
    // 50 and the second lie between -15 and 15.
    const double noise = m_device->noiseWidth();

    measure();
    QVERIFY(!QTest::currentTestFailed());
    // Before zeroing the light stands well above the noise, so the later check near zero does not
    // pass by chance.
    QVERIFY2(mean() > 10 * noise, qPrintable(QString::number(mean())));

    // Zeroing with the steady light sets a new baseline on the device.
    toolbar->auto_baseline_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(toolbar->run_action->isEnabled(), 20000);
    QCOMPARE(toolbar->baseline_spinbox->value(), m_device->baseline());
    // The baseline that zeroing found stays within the ±10000 that the spin box accepts.
    QVERIFY(std::abs(m_device->baseline()) < 10000);

    // The second measurement clears the spy again and runs with the new baseline.
    measure();
    QVERIFY(!QTest::currentTestFailed());
    // After zeroing the mean reading lies within three noise widths of zero.
    QVERIFY2(std::abs(mean()) < 3 * noise, qPrintable(QString::number(mean())));
}

void TestConsole::baselineAboveTheLimitIsSetToTheLimit()
{
    // 12000 lies above the highest baseline the console accepts.
    setUpDetector(12000, 2, false);
    const auto window = start();
    waitForConnection(*window);
    // At connection the console shows 10000 rather than the device's 12000.
    QCOMPARE(window->tool_bar_view->baseline_spinbox->value(), 10000);
    QCOMPARE(m_device->baseline(), 10000);
    // The console also wrote the limit back to the device, which now holds 10000.
    QVERIFY(m_device->commandsReceived().contains(QStringLiteral("<baseline 10000>")));
}

using ToolbarChange = std::function<void(MainToolBar &)>;
using ToolbarValue = std::function<int(const MainToolBar &)>;

// Each row is a setting the device answers with a value other than the one sent.
void TestConsole::settingAnsweredWithAnotherValueIsShownAsHeld_data()
{
    // The command the device receives for the change, sent without its brackets.
    QTest::addColumn<QString>("command");
    // The reply the device gives instead, in brackets.
    QTest::addColumn<QString>("reply");
    // What the person changes on the toolbar.
    QTest::addColumn<ToolbarChange>("change");
    // Reads back what the toolbar shows for that setting.
    QTest::addColumn<ToolbarValue>("shown");
    // The value the device keeps and the toolbar should show.
    QTest::addColumn<int>("held");
    // The end of the refusal box's text, after the port.
    QTest::addColumn<QString>("message");

    // Asking for baseline 250 while the device answers 0: the spin box must fall back to 0.
    QTest::newRow("baseline") << "baseline 250"
                              << "<baseline 0>" << ToolbarChange([](MainToolBar &t) {
                                     t.baseline_spinbox->setValue(250);
                                 })
                              << ToolbarValue([](const MainToolBar &t) {
                                     return t.baseline_spinbox->value();
                                 })
                              << 0 << "did not take the baseline 250: it answered 0";
    // Turning compensation off sends "tcomp 0" and the device answers "tcomp 1"; the checked
    // state, read as 1 or 0, must return to on.
    QTest::newRow("temperature compensation")
        << "tcomp 0"
        << "<tcomp 1>" << ToolbarChange([](MainToolBar &t) { t.temp_comp_action->trigger(); })
        << ToolbarValue(
               [](const MainToolBar &t) { return t.temp_comp_action->isChecked() ? 1 : 0; })
        << 1 << "did not take the temperature compensation off: it answered on";
}

void TestConsole::settingAnsweredWithAnotherValueIsShownAsHeld()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QFETCH(ToolbarChange, change);
    QFETCH(ToolbarValue, shown);
    QFETCH(int, held);
    QFETCH(QString, message);
    // Compensation starts on, so a single trigger in the second row turns it off.
    setUpDetector(0, 2, true);
    const auto window = start();
    waitForConnection(*window);
    // The reply is set after the connection, so the connection itself sees the device's normal
    // replies.
    m_device->setReply(command, reply);
    // Leaves only the command that the change sends.
    m_device->clearCommandsReceived();

    // The box is checked straight after the change, with no wait, so the refusal is handled before
    // the change returns.
    change(*window->tool_bar_view);

    const QMessageBox *box = MessageBoxes::open(QStringLiteral("Setting Refused"));
    QVERIFY(box);
    // The box names the port and then gives the row's message: "The photodetector at " + port + "
    // " + message.
    QCOMPARE(box->text(), "The photodetector at " + m_device->portName() + " " + message);
    QCOMPARE(shown(*window->tool_bar_view), held);
    // Shown as held, not written back; still connected.
    QCOMPARE(m_device->commandsReceived(), QStringList { "<" + command + ">" });
    QVERIFY(window->pd_presenter->hasDetector());
    QVERIFY(window->tool_bar_view->connect_action->isChecked());
    QVERIFY(m_hooked.isEmpty());
}

void TestConsole::settingsComeBackAtTheNextStart()
{
    QTemporaryDir folder;
    // Kept from the first window, so the second can be checked against it.
    QPoint position;
    {
        const auto window = start();
        waitForConnection(*window);
        // With nothing stored, the window opens maximised in the dark theme.
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        QCOMPARE(window->theme(), "dark");
        // The theme entry switches dark to light.
        window->menu_bar_view->theme_action->trigger();
        QCOMPARE(window->theme(), "light");
        // Leaves the maximised state first, so setGeometry sets the normal geometry that gets
        // stored.
        window->showNormal();
        window->setGeometry(60, 50, 700, 640);
        PlotControlWidget *controls = window->main_view->console_tab->plot_controls;
        controls->data_points_box->setValue(1234);
        // setValue alone does not emit editingFinished, so the signal is emitted by hand, as
        // finishing an edit in the field would.
        emit controls->data_points_box->editingFinished();

        const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
        window->tool_bar_view->run_action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 2, 20000);
        // Stops after two readings, so that there is data to save and the save stores its folder.
        window->tool_bar_view->run_action->trigger();
        QVERIFY(window->thread_pool.waitForDone(20000));
        const ModalDialogAnswer choose(
            ModalDialogAnswer::choosePath(folder.filePath(QStringLiteral("saved.csv"))));
        // Saving into the temporary folder makes it the folder that should come back.
        controls->save_button->click();
        QVERIFY(choose.answered());
        position = window->pos();
        // Nothing is running, so close asks no question and returns true; the settings are stored
        // on closing.
        QVERIFY(window->close());
    }
    // A second window in the same process, reading what the first one stored.
    const auto window = start();
    QCOMPARE(window->theme(), "light");
    // The light theme is applied to the application's palette, not only recorded in the window.
    QVERIFY(Startup::prefersLightTheme(QApplication::palette()));
    // Closed while not maximised, so it opens not maximised.
    QVERIFY(!(window->windowState() & Qt::WindowMaximized));
    // The contents size given to setGeometry returns unchanged.
    QCOMPARE(window->size(), QSize(700, 640));
    QCOMPARE(window->pos(), position);
    QCOMPARE(window->main_view->console_tab->plot_controls->data_points_box->value(), 1234);
    // The stored data length reaches the presenter as well as the field.
    QCOMPARE(window->pd_presenter->plot_presenter()->data_length(), 1234);
    // The folder of the last save becomes the save folder.
    QCOMPARE(window->pd_presenter->plot_presenter()->save_dir(), folder.path());
    window->close();
}

void TestConsole::updateCheckOnStartupRunsOnce()
{
    // Enables the update check on start-up before the window reads its settings.
    QSettings().setValue(QStringLiteral("src.presenters.MenuBarPresenter/update_on_startup"), 1);
    // Captures the log text, so the debug lines can be counted afterwards.
    const LogCapture log;
    QVERIFY(log.isOpen());
    // Turns on debug logging, which the "Checking for updates" line below is written at.
    Log::setDebug(true);
    const auto window = start();
    // The menu entry reflects the stored setting.
    QVERIFY(window->menu_bar_view->start_up_action->isChecked());
    const QLabel *outcome = window->status_bar_view->update_label;
    // NO_SERVER makes the check fail quickly; up to 20 s is allowed for the failure to reach the
    // status bar.
    QTRY_VERIFY_WITH_TIMEOUT(outcome->text().startsWith("Error checking for updates: "), 20000);
    // Nothing listens on the port: the reason says so.
    QVERIFY2(outcome->text().contains("Connection refused"), qPrintable(outcome->text()));
    Log::setDebug(false);
    QCOMPARE(
        log.text().count(QStringLiteral(" - src.MainWindow - DEBUG - Checking for updates")), 1);
    window->close();
}

void TestConsole::terminationSignalSavesAndStops()
{
    const auto window = start();
    // Turns the process's termination signals into a Qt signal, connected to the close that asks
    // no question while a measurement runs.
    const TerminationSignals termination;
    connect(&termination, &TerminationSignals::received, window.get(),
        &MainWindow::closeWithoutQuestion);
    waitForConnection(*window);
    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
    window->tool_bar_view->run_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 3, 20000);

    // raise returns 0 once the signal has been sent to this process.
    QCOMPARE(::raise(SIGTERM), 0);
    // The window hides once closeWithoutQuestion has run from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
    // No worker is left running after the close.
    QCOMPARE(window->thread_pool.activeThreadCount(), 0);
    QVERIFY(!window->pd_presenter->isRunning());
    // The theme was stored, so the close went through the saving path even though the signal came
    // mid-measurement.
    QCOMPARE(QSettings().value(QStringLiteral("src.MainWindow/theme")).toString(), "dark");
}

void TestConsole::closingWhileMeasuringAsks_data()
{
    // The button pressed in the question, as a QMessageBox::StandardButton value.
    QTest::addColumn<int>("answer");
    QTest::newRow("No keeps the window and the readings") << int(QMessageBox::No);
    QTest::newRow("Yes saves, stops, waits and closes") << int(QMessageBox::Yes);
}

void TestConsole::closingWhileMeasuringAsks()
{
    QFETCH(int, answer);
    const auto window = start();
    waitForConnection(*window);
    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
    window->tool_bar_view->run_action->trigger();
    // The measurement must be running for close to ask at all.
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 3, 20000);

    // Presses the row's button and first checks the question's title, text and default: No is the
    // default, so pressing Enter keeps the window.
    const ModalDialogAnswer question(ModalDialogAnswer::pressButton(answer, [](QMessageBox *box) {
        QCOMPARE(box->windowTitle(), "Close?");
        QCOMPARE(box->text(), "Measurement is still running, close anyway?");
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    }));
    // close returns whether the window really closed.
    const bool closed = window->close();
    QVERIFY(question.answered());
    // Only Yes closes.
    QCOMPARE(closed, answer == QMessageBox::Yes);
    // With No the window stays open and the measurement goes on: another reading arrives, and
    // nothing was stored, because settings are written only by a close that goes through.
    if (!closed) {
        QVERIFY(window->isVisible());
        QVERIFY(window->pd_presenter->isRunning());
        QSignalSpy later(window->pd_presenter, &PdConsolePresenter::reading_signal);
        QVERIFY(later.wait(20000));
        QVERIFY(!QSettings().contains(QStringLiteral("src.MainWindow/theme")));
        return;
    }
    // With Yes every worker has finished by the time close returns, and the stored theme shows the
    // settings were saved.
    QCOMPARE(window->thread_pool.activeThreadCount(), 0);
    QVERIFY(!window->pd_presenter->isRunning());
    QCOMPARE(QSettings().value(QStringLiteral("src.MainWindow/theme")).toString(), "dark");
}

void TestConsole::closingWhileZeroingAsks()
{
    // Two seconds of zeroing leaves it still running when the window closes.
    m_device->setZeroDuration(2s);
    const auto window = start();
    waitForConnection(*window);
    window->tool_bar_view->auto_baseline_action->trigger();
    // A running thread-pool task shows that zeroing is in progress.
    QVERIFY(window->thread_pool.activeThreadCount() > 0);

    // Checks only the title: zeroing asks the same "Close?" question as a measurement does.
    const ModalDialogAnswer question(ModalDialogAnswer::pressButton(
        QMessageBox::Yes, [](QMessageBox *box) { QCOMPARE(box->windowTitle(), "Close?"); }));
    // Yes closes the window while zeroing runs.
    QVERIFY(window->close());
    QVERIFY(question.answered());
    // Close waits for the zeroing task, so no worker is left running.
    QCOMPARE(window->thread_pool.activeThreadCount(), 0);
    // The zero command reached the device before the window went away.
    QVERIFY(m_device->commandsReceived().contains(QStringLiteral("<zero>")));
}

void TestConsole::recordingHoldsEveryReadingOnceAcrossStopAndRun()
{
    const auto window = start();
    waitForConnection(*window);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    // The spy starts before the recording, so it sees every reading that the file should hold.
    QSignalSpy readings(window->pd_presenter, &PdConsolePresenter::reading_signal);
    {
        // The scope ends the dialog answer before the measurement begins.
        const ModalDialogAnswer choose(ModalDialogAnswer::choosePath(path));
        window->menu_bar_view->record_action->trigger();
        QVERIFY(choose.answered());
    }
    QVERIFY(window->menu_bar_view->record_action->isChecked());
    const QLabel *label = window->status_bar_view->recording_label;
    QVERIFY(label->isVisible());
    // The label names the file and a count that starts at 0.
    QCOMPARE(label->text(), "Recording: run.csv, 0 readings");

    // Two runs with a stop between them; the spy's total grows, so the targets are 20 readings
    // after the first run and 40 after the second.
    for (int run = 1; run <= 2; ++run) {
        window->tool_bar_view->run_action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 20 * run, 20000);
        window->tool_bar_view->run_action->trigger();
        QVERIFY(window->thread_pool.waitForDone(20000));
        // Delivers the queued readings of each run before the next trigger.
        QCoreApplication::sendPostedEvents();
    }
    // The label's count must reach the spy's total; QTRY allows for its update coming later.
    QTRY_COMPARE_WITH_TIMEOUT(label->text(),
        QStringLiteral("Recording: run.csv, %1 readings").arg(readings.size()), 10000);
    // Stopping the recording hides the label.
    window->menu_bar_view->record_action->trigger();
    QVERIFY(!label->isVisible());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file ends with a newline, so the last piece of the split is empty and is checked and
    // dropped.
    QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    // Lines end in CRLF, so each piece keeps its '\r'.
    QCOMPARE(lines.takeFirst(), "time,elapsed_s,raw_count,count,temperature_c,event\r");
    // Each opening row has its time and elapsed fields, then four empty fields before the event,
    // e.g. "t,e,,,,precision 2".
    for (const QString &row : START_ROWS)
        QVERIFY2(lines.takeFirst().trimmed().endsWith(",,,," + row.toUtf8()), qPrintable(row));
    // After the opening rows there is exactly one line per reading, none lost across the stop and
    // none written twice.
    QCOMPARE(lines.size(), readings.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).trimmed().split(',');
        // The raw_count column holds the reading's count, and the count column its zeroed value.
        QCOMPARE(fields.at(2).toLongLong(), readings.at(i).at(0).value<Reading>().count);
        QCOMPARE(fields.at(3).toLongLong(), readings.at(i).at(0).value<Reading>().zeroed);
    }
}

// The dialog proposes the detector and the time in the folder of the last save; a name
// typed without a suffix takes the chosen filter's, and the entry then stops recording.
void TestConsole::recordingDialogProposesANameAndTheMenuOffersToStop()
{
    const auto window = start();
    waitForConnection(*window);
    QTemporaryDir folder;
    // Sets the folder of the last save directly, so the dialog should start in it.
    window->pd_presenter->plot_presenter()->setSaveDir(folder.path());
    QAction *record = window->menu_bar_view->record_action;
    // Before recording the entry offers to record; the text ends in an ellipsis character.
    QCOMPARE(record->text(), "&Record to File…");
    QString startFolder;
    QString proposed;
    {
        // The answer types "lamp" with no suffix; its callback first reads the dialog's starting
        // folder and the name in the file name field of Qt's own dialog.
        const ModalDialogAnswer choose(ModalDialogAnswer::choosePath(
            folder.filePath(QStringLiteral("lamp")), [&](QFileDialog *dialog) {
                startFolder = dialog->directory().absolutePath();
                proposed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            }));
        record->trigger();
        QVERIFY(choose.answered());
    }

    QCOMPARE(startFolder, QDir(folder.path()).absolutePath());
    // The proposed name is the detector's name, the date and the hour and minute, with a .csv
    // suffix.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^SIPM-A1-1042 \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d\\.csv$"))
                 .match(proposed)
                 .hasMatch(),
        qPrintable(proposed));
    QVERIFY(record->isChecked());
    // While recording the same entry offers to stop.
    QCOMPARE(record->text(), "Stop &Recording");
    // The suffix of the chosen filter was added, giving lamp.csv.
    QCOMPARE(window->status_bar_view->recording_label->text(), "Recording: lamp.csv, 0 readings");
    // The file exists as soon as the recording starts, before any reading.
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("lamp.csv"))));

    // Triggering the entry again stops the recording and restores its first text.
    record->trigger();
    QVERIFY(!record->isChecked());
    QCOMPARE(record->text(), "&Record to File…");
}

void TestConsole::recordingWhoseFolderGoesEndsAndTheMeasurementGoesOn()
{
    const auto window = start();
    waitForConnection(*window);
    QTemporaryDir folder;
    // The file goes into a subfolder that the test can remove while recording.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("runs")));
    const QString path = folder.filePath(QStringLiteral("runs/run.txt"));
    {
        const ModalDialogAnswer choose(ModalDialogAnswer::choosePath(path));
        window->menu_bar_view->record_action->trigger();
        QVERIFY(choose.answered());
    }
    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
    window->tool_bar_view->run_action->trigger();
    // Ten readings show the recording and the measurement are both under way.
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 10, 20000);

    // Removing the folder makes the next write to the recording fail.
    QVERIFY(QDir(folder.filePath(QStringLiteral("runs"))).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(MessageBoxes::open(QStringLiteral("Recording Stopped")), 20000);
    const QString text = MessageBoxes::open(QStringLiteral("Recording Stopped"))->text();
    // The box names the file and says how many readings were written.
    QVERIFY2(text.contains(path), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("readings were written")), qPrintable(text));
    // The recording ended: the menu entry is unchecked and the label is hidden.
    QVERIFY(!window->menu_bar_view->record_action->isChecked());
    QVERIFY(!window->status_bar_view->recording_label->isVisible());

    // A new reading after the box shows that the measurement carries on without the recording.
    QSignalSpy later(window->pd_presenter, &PdConsolePresenter::reading_signal);
    QVERIFY(later.wait(20000));
    QVERIFY(window->pd_presenter->isRunning());
}

// At the window's first size every control of the plot's bar is shown whole, none
// over another.
void TestConsole::plotViewControlsAreInReach()
{
    const auto window = start();
    // Waits until the window is shown, so the controls have real sizes and places.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const PlotViewBar *bar = window->main_view->console_tab->data_plot->view_bar;

    QList<QRect> places;
    // The five controls are checked in turn; each must be visible and lie within the window.
    for (QWidget *control : std::initializer_list<QWidget *> { bar->x_axis_box, bar->pause_button,
             bar->marker_button, bar->measure_button, bar->markers_button }) {
        QVERIFY(control->isVisible());
        // The control's rectangle in window coordinates, so controls under different parents can
        // be compared.
        const QRect place(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        QVERIFY2(window->rect().contains(place), control->metaObject()->className());
        // No control is squeezed below the width it asks for.
        QVERIFY(control->width() >= control->minimumSizeHint().width());
        // Each control must not overlap any one checked before it.
        for (const QRect &other : std::as_const(places))
            QVERIFY(!other.intersects(place));
        places << place;
    }
}

void TestConsole::markerKeyMarksTheLatestReadingOnThePlotAndInTheList()
{
    const auto window = start();
    waitForConnection(*window);
    // The window must be active, so the key click reaches it.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const ConsoleTab *tab = window->main_view->console_tab;
    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
    // Room for every reading of the test, however many a loaded machine lets pile up:
    // the marked reading never scrolls off.
    tab->plot_controls->data_points_box->setValue(100'000);
    window->pd_presenter->plot_presenter()->updateDataLength();
    window->tool_bar_view->run_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 5, 20000);

    // Readings reach the plot through the event loop, which a key press does not run.
    const qsizetype marked = buffer.size();
    QTest::keyClick(window.get(), Qt::Key_M);
    MarkerTextField *field = tab->data_plot->marker_field;
    // M opens the marker's text field and gives it the focus.
    QVERIFY(field->isVisible());
    QVERIFY(field->hasFocus());
    // Three more readings arrive while the field is open, so a marker placed at the newest reading
    // would show in the position check.
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= marked + 3, 20000);
    // An M typed into the field is text, not another marker.
    QTest::keyClicks(field, QStringLiteral("Mirror in"));
    // Return keeps the text and closes the field.
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!field->isVisible());
    window->tool_bar_view->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!window->pd_presenter->isRunning(), 10000);
    // Replots, so the marker line takes its place on the plot.
    tab->data_plot->signal_plot->replot();

    const std::vector<const MarkerLine *> lines = window->marker_presenter->lines();
    QCOMPARE(lines.size(), size_t(1));
    QVERIFY(lines.front()->isVisible());
    // The line's x is the 1-based number of the marked reading: with 5 readings at M it stands at
    // 5, the reading at buffer index 4.
    QCOMPARE(lines.front()->x(), double(marked));
    // Markers are numbered from 1 and labelled with their number.
    QCOMPARE(lines.front()->label(), QStringLiteral("1"));
    // The markers button shows the marker list.
    tab->data_plot->view_bar->markers_button->click();
    QVERIFY(tab->marker_list->isVisible());
    const QAbstractItemModel *list = tab->marker_list->table->model();
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->index(0, MarkerList::NUMBER).data().toInt(), 1);
    QCOMPARE(list->index(0, MarkerList::TEXT).data().toString(), QStringLiteral("Mirror in"));
    // The list gives the marked reading's time in seconds with three decimals: 2345 ms shows as
    // "2.345".
    QCOMPARE(list->index(0, MarkerList::PLOT_TIME).data().toString(),
        QString::number(double(buffer.timeAt(marked - 1)) / 1000.0, 'f', 3));
}

void TestConsole::markerKeyWorksFromANumberField_data()
{
    // Each row names a way to reach a number field of the window.
    QTest::addColumn<NumberField>("field");
    // The plot's data points field.
    QTest::newRow("data points") << NumberField([](const MainWindow &window) -> QAbstractSpinBox * {
        return window.main_view->console_tab->plot_controls->data_points_box;
    });
    // The toolbar's baseline field.
    QTest::newRow("baseline") << NumberField([](const MainWindow &window) -> QAbstractSpinBox * {
        return window.tool_bar_view->baseline_spinbox;
    });
}

// A number field can take no letter, and the window opens with one focused.
void TestConsole::markerKeyWorksFromANumberField()
{
    QFETCH(NumberField, field);
    const auto window = start();
    waitForConnection(*window);
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
    window->tool_bar_view->run_action->trigger();
    // A running measurement, so that a marker has a reading to stand on.
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 3, 20000);
    QAbstractSpinBox *box = field(*window);
    // The number field takes the focus, as it can when the window opens.
    box->setFocus();
    QVERIFY(box->hasFocus());
    // The field's text before the key, to show that M does not change it.
    const QString text = box->text();

    // M is given to the number field itself, not to the window.
    QTest::keyClick(box, Qt::Key_M);
    // One marker was set although a number field had the focus.
    QCOMPARE(window->marker_presenter->lines().size(), size_t(1));
    // The focus moves to the marker's text field.
    QVERIFY(window->main_view->console_tab->data_plot->marker_field->hasFocus());
    // The M was not put into the number field.
    QCOMPARE(box->text(), text);
}

void TestConsole::measureShowsTheViewsStatisticsAndCopiesThem()
{
    const auto window = start();
    waitForConnection(*window);
    const ConsoleTab *tab = window->main_view->console_tab;
    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
    window->tool_bar_view->run_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 20, 20000);
    window->tool_bar_view->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!window->pd_presenter->isRunning(), 10000);
    // Delivers the last queued readings, so the buffer is final before the statistics are
    // computed.
    QCoreApplication::sendPostedEvents();
    // The statistics panel stays hidden until Measure is pressed.
    QVERIFY(!tab->statistics_panel->isVisible());

    // Measure, then plotData and a replot, so that the view covers all the readings.
    tab->data_plot->view_bar->measure_button->click();
    window->pd_presenter->plot_presenter()->plotData();
    tab->data_plot->signal_plot->replot();
    // Copy puts the panel's text on the clipboard.
    tab->statistics_panel->copy_button->click();

    QVERIFY(tab->statistics_panel->isVisible());
    // The statistics of the whole buffer, from index 0 to the last, which the view should match.
    const StretchStatistics all = buffer.statistics(0, buffer.size() - 1);
    const QStringList copied = QApplication::clipboard()->text().split('\n');
    QCOMPARE(copied.value(0),
        QStringLiteral("View: 0.000 s to %1 s")
            .arg(QString::number(double(buffer.timeAt(buffer.size() - 1)) / 1000.0, 'f', 3)));
    QCOMPARE(copied.value(1), QStringLiteral("Readings: %1").arg(buffer.size()));
    QCOMPARE(copied.value(3), QStringLiteral("Mean: %1 counts").arg(all.mean(), 0, 'f', 2));
    QCOMPARE(copied.value(6), QStringLiteral("Minimum: %1 counts").arg(all.minimum));
    QCOMPARE(copied.value(7), QStringLiteral("Maximum: %1 counts").arg(all.maximum));
    // The clipboard holds exactly the presenter's text.
    QCOMPARE(QApplication::clipboard()->text(), window->statistics_presenter->text());
}

// The ratio is of the detector's absolute counts: the plot learns the baseline at the
// connection and from the baseline events among the readings, and a view across a
// change of baseline gives no ratio.
void TestConsole::varianceToMeanFollowsTheDetectorsBaseline()
{
    // The detector starts with baseline 123, which the console learns at connection.
    setUpDetector(123, 1, false);
    const auto window = start();
    waitForConnection(*window);
    const ConsoleTab *tab = window->main_view->console_tab;
    DataPlotPresenter *plot = window->pd_presenter->plot_presenter();
    const SignalBuffer &buffer = plot->signal_data();
    // Long enough to keep every reading of the test.
    tab->plot_controls->data_points_box->setValue(1'000'000);
    plot->updateDataLength();
    // The sequence number after the newest reading: with firstSequence 0 and 30 readings it is 30.
    const auto appended = [&buffer] { return buffer.firstSequence() + buffer.size(); };
    window->tool_bar_view->run_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(buffer.size() >= 20, 20000);
    // Sets baseline 200 while readings are still being taken.
    window->pd_presenter->setBaseline(200);
    // Readings taken before the detector got it may still be on their way.
    const auto newestBaseline
        = [&] { return plot->baselineOf(appended() - 1, appended() - 1).baseline; };
    // Waits until the newest reading is known to come with baseline 200.
    QTRY_COMPARE_WITH_TIMEOUT(newestBaseline(), std::optional<int>(200), 20000);
    const qint64 changed = appended();
    // Twenty more readings after the change, so the view has both sides.
    QTRY_VERIFY_WITH_TIMEOUT(appended() >= changed + 20, 20000);
    window->tool_bar_view->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!window->pd_presenter->isRunning(), 10000);
    QCoreApplication::sendPostedEvents();
    // No reading was dropped from the front, so sequence numbers equal buffer indices.
    QCOMPARE(buffer.firstSequence(), 0);

    const qint64 last = appended() - 1;
    // The first reading carries the connection's baseline and the last the new one.
    QCOMPARE(plot->baselineOf(0, 0).baseline, std::optional<int>(123));
    QCOMPARE(plot->baselineOf(last, last).baseline, std::optional<int>(200));
    // A range across the change is marked as changed.
    QVERIFY(plot->baselineOf(0, last).changed);
    // With a view across the change, the statistics must show a dash instead of a variance-to-mean
    // ratio.
    tab->data_plot->view_bar->measure_button->click();
    plot->plotData();
    tab->data_plot->signal_plot->replot();
    QVERIFY(
        window->statistics_presenter->text().contains(QStringLiteral("Variance / mean: \u2014")));
}

// Markers set while recording: each a row of its own with empty count fields, written
// once its text is settled and timed when it was set, between the readings around
// that moment; no reading is lost or added.
void TestConsole::markersAreRowsOfTheRecordingAtTheirOwnTime()
{
    const auto window = start();
    waitForConnection(*window);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    // Records into a CSV file through the file dialog.
    recordTo(*window, path);
    // The file dialog has gone; the offscreen platform gives the focus back to no window.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Counts every reading, to compare with the file's reading rows.
    QSignalSpy readings(window->pd_presenter, &PdConsolePresenter::reading_signal);
    window->tool_bar_view->run_action->trigger();
    // Five readings first, so the marker comes mid-measurement.
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 5, 20000);
    MarkerTextField *field = window->main_view->console_tab->data_plot->marker_field;

    // The text is typed slowly: readings go on meanwhile, and the marker's row stands
    // where the text was kept, saying when M was pressed.
    QTest::keyClick(window.get(), Qt::Key_M);
    QVERIFY(field->hasFocus());
    // Twenty readings, then another 300 ms, pass before any text is typed.
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 20, 20000);
    QTest::qWait(300);
    QTest::keyClicks(field, QStringLiteral("Mirror in"));
    QTest::keyClick(field, Qt::Key_Return);
    // Readings so far when the text was kept, the least number of readings that must precede the
    // marker's row.
    const qsizetype keptAfter = readings.size();
    // The marker button sets a second marker.
    window->main_view->console_tab->data_plot->view_bar->marker_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= keptAfter + 3, 20000);
    // Escape closes the second marker's field; the file still holds a row for it.
    QTest::keyClick(field, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= keptAfter + 6, 20000);
    window->tool_bar_view->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
    QCoreApplication::sendPostedEvents();
    // Stops the recording, so the file is complete before it is read.
    window->menu_bar_view->record_action->trigger();

    QList<QStringList> readingRows;
    QList<qsizetype> markerRows;
    const QList<QStringList> rows = csvRows(path);
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const QStringList &fields = rows.at(row);
        // Every row has all six fields.
        QCOMPARE(fields.size(), 6);
        // An empty event marks a reading; events starting with "marker" are marker rows, and
        // settings rows count as neither.
        if (fields.at(5).isEmpty())
            readingRows << fields;
        else if (fields.at(5).startsWith(QLatin1String("marker")))
            markerRows << row;
        // Times never step back, by either clock.
        if (row > 0) {
            // Elapsed seconds are compared as numbers and the time column as text.
            QVERIFY(rows.at(row - 1).at(1).toDouble() <= fields.at(1).toDouble());
            QVERIFY(rows.at(row - 1).at(0) <= fields.at(0));
        }
    }
    // Every reading appears exactly once; marker rows add none.
    QCOMPARE(readingRows.size(), readings.size());
    // Both markers have a row, including the one closed with Escape.
    QCOMPARE(markerRows.size(), 2);
    const QStringList &first = rows.at(markerRows.at(0));
    // The first marker's row gives its number, its text and how long before the row it was set, in
    // seconds with one decimal.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^marker 1: Mirror in \\(set \\d+\\.\\d s before\\)$"))
            .match(first.at(5))
            .hasMatch(),
        qPrintable(first.at(5)));
    // The raw count, count and temperature fields of a marker row are empty.
    QCOMPARE(first.mid(2, 3), QStringList({ "", "", "" }));
    // Among the readings of the moment its text was kept, not those of M.
    const qsizetype readingsBefore = std::count_if(rows.cbegin(), rows.cbegin() + markerRows.at(0),
        [](const QStringList &fields) { return fields.at(5).isEmpty(); });
    // The row stands after the readings up to the moment the text was kept, not those up to the M.
    QVERIFY2(readingsBefore >= keptAfter, qPrintable(QString::number(readingsBefore)));
    QVERIFY(rows.at(markerRows.at(1)).at(5).startsWith(QLatin1String("marker 2")));
}

// The detector is unplugged while measuring and recording, and plugged in again where
// it gets another port; another detector is there too. With "Reconnect Automatically"
// on, the measurement and the recording go on with the same detector, its settings
// restored, the gap marked in the recording, and no reading lost or written twice.
void TestConsole::replugWhileRecordingLosesNoReading()
{
    // Settings the console must restore on the detector when it comes back.
    setUpDetector(123, 3, true);
    // The first device answers reads with counts starting at 1001.
    m_device->queueReplies(QStringLiteral("read"), StandIn::countReplies(1001, 5000));
    // At first only the first device's port is listed.
    ListedPorts ports({ m_device->portName() });
    const auto window = start(ports);
    waitForConnection(*window);
    // Turns on "Reconnect Automatically".
    window->menu_bar_view->reconnect_action->trigger();
    QVERIFY(window->menu_bar_view->reconnect_action->isChecked());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    recordTo(*window, path);

    // A second detector with serial 2002, and one with serial 1042, the serial in the first
    // detector's name, to come back on another port.
    const auto other = StandIn::withSerial(2002);
    const auto back = StandIn::withSerial(1042);
    QVERIFY(other->isValid() && back->isValid());
    // The returning detector's counts start at 5001, so its readings can be told from the earlier
    // ones.
    back->queueReplies(QStringLiteral("read"), StandIn::countReplies(5001, 5000));
    QSignalSpy readings(window->pd_presenter, &PdConsolePresenter::reading_signal);
    // Stays -1 until the loss; the lambda records how many readings had arrived when the detector
    // was lost.
    qsizetype readingsWhenLost = -1;
    connect(window->pd_presenter, &PdConsolePresenter::detector_lost_signal, this,
        [&] { readingsWhenLost = readings.size(); });
    MainToolBar *toolbar = window->tool_bar_view;
    toolbar->run_action->trigger();
    // Twenty readings before the unplug.
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 20, 20000);

    // The list now shows only the other detector: the first is unplugged and the returning one has
    // not appeared yet.
    ports.set({ other->portName() });
    m_device->vanishAfter(0);
    const QLabel *waiting = window->status_bar_view->reconnect_label;
    // The seconds count while the detector is away.
    static const QRegularExpression counting(
        QStringLiteral("^Detector lost: waiting for SIPM-A1-1042 \\(([1-9]\\d*) s\\)$"));
    QTRY_VERIFY_WITH_TIMEOUT(counting.match(waiting->text()).hasMatch(), 30000);
    QVERIFY(waiting->isVisible());
    // No error box while waiting; the toolbar stays connected and running.
    QVERIFY(MessageBoxes::open(QStringLiteral("Communication Error")) == nullptr);
    QVERIFY(toolbar->connect_action->isChecked());
    QVERIFY(toolbar->run_action->isChecked());

    // The returning detector appears beside the other one.
    ports.set({ other->portName(), back->portName() });
    // Twenty readings after the loss show the measurement resumed.
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= readingsWhenLost + 20, 30000);
    QVERIFY(!waiting->isVisible());
    // The settings were written to the returning detector.
    QCOMPARE(back->baseline(), 123);
    QCOMPARE(back->precision(), 3);
    QVERIFY(back->tempCompensation());
    // The other detector was only asked what it is, its serial and its firmware, then left alone.
    for (const QString &command : other->commandsReceived())
        QVERIFY2(command == "<device?>" || command == "<serial?>" || command == "<firmware?>",
            qPrintable(command));
    toolbar->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
    QCoreApplication::sendPostedEvents();
    // Stops the recording, so the file is complete.
    window->menu_bar_view->record_action->trigger();
    QVERIFY(MessageBoxes::open(QStringLiteral("Communication Error")) == nullptr);
    QVERIFY(m_hooked.isEmpty());

    // Every reading once and in order, the gap's two rows between the two sides, with
    // the settings given back between them.
    QList<QStringList> rows;
    // Settings rows are set aside, so the rest can be matched reading by reading.
    QStringList settings;
    for (const QStringList &fields : csvRows(path)) {
        if (isSettingsRow(fields.value(5)))
            settings << fields.value(5);
        else
            rows << fields;
    }
    // The five opening rows, then the three settings restored after the reconnection, in that
    // order.
    QCOMPARE(settings,
        QStringList({ "detector SIPM-A1-1042 (firmware 1.2.0)", "precision 3", "baseline 123",
            "temperature compensation on", "zero offset off", "baseline 123",
            "temperature compensation on", "precision 3" }));
    // Every reading once, plus the lost and reconnected rows.
    QCOMPARE(rows.size(), readings.size() + 2);
    qsizetype reading = 0;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const QStringList &fields = rows.at(row);
        QCOMPARE(fields.size(), 6);
        // With 37 readings before the loss, rows 0 to 36 hold counts 1001 to 1037, row 37 the
        // loss, row 38 the reconnection and row 39 count 5001.
        if (row == readingsWhenLost) {
            QCOMPARE(fields.mid(2), QStringList({ "", "", "", "detector lost" }));
            continue;
        }
        // The reconnection row gives the gap's length in seconds with one decimal.
        if (row == readingsWhenLost + 1) {
            QCOMPARE(fields.mid(2, 3), QStringList({ "", "", "" }));
            QVERIFY2(QRegularExpression(QStringLiteral("^reconnected after \\d+\\.\\d s$"))
                         .match(fields.at(5))
                         .hasMatch(),
                qPrintable(fields.at(5)));
            continue;
        }
        const qint64 count = readings.at(reading).at(0).value<Reading>().count;
        // Readings before the loss count up from 1001, and those after it from 5001.
        const int expected = reading < readingsWhenLost ? 1001 + int(reading)
                                                        : 5001 + int(reading - readingsWhenLost);
        QCOMPARE(count, expected);
        // The raw count field holds the same count, with an empty event.
        QCOMPARE(fields.at(2).toInt(), count);
        QCOMPARE(fields.at(5), QString());
        ++reading;
    }
}

// When the detector stays away past the time-out, the console ends as it does
// without reconnecting: the Communication Error, not connected, the recording ended.
void TestConsole::detectorThatStaysAwayEndsAsWithoutReconnecting()
{
    ListedPorts ports({ m_device->portName() });
    const auto window = start(ports);
    waitForConnection(*window);
    // Turns on reconnecting before the detector goes away.
    window->menu_bar_view->reconnect_action->trigger();
    // Shorter than the menu offers, for the test's sake.
    window->pd_presenter->setReconnectTimeout(2s);
    QTemporaryDir folder;
    // A .txt recording, whose fields are separated by tabs.
    const QString path = folder.filePath(QStringLiteral("run.txt"));
    recordTo(*window, path);
    QSignalSpy readings(window->pd_presenter, &PdConsolePresenter::reading_signal);
    window->tool_bar_view->run_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 3, 20000);

    // An empty list: nothing the console can reconnect to.
    ports.set({});
    m_device->vanishAfter(0);
    // The console first waits for the detector, showing the waiting label.
    QTRY_VERIFY_WITH_TIMEOUT(window->status_bar_view->reconnect_label->isVisible(), 30000);
    // After the 2 s time-out it gives up with the same box as without reconnecting.
    QTRY_VERIFY_WITH_TIMEOUT(MessageBoxes::open(QStringLiteral("Communication Error")), 30000);
    QCOMPARE(MessageBoxes::open(QStringLiteral("Communication Error"))->text(),
        "Unable to communicate with the device, please check the connection and try again.");
    QTRY_VERIFY_WITH_TIMEOUT(!window->pd_presenter->hasDetector(), 10000);
    const MainToolBar *toolbar = window->tool_bar_view;
    QVERIFY(!toolbar->connect_action->isChecked());
    QVERIFY(!toolbar->run_action->isChecked());
    // Waiting, recording and reconnecting have all ended.
    QVERIFY(!window->status_bar_view->reconnect_label->isVisible());
    QVERIFY(!window->menu_bar_view->record_action->isChecked());
    QVERIFY(!window->pd_presenter->isReconnecting());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // trimmed removes the final newline; the file holds the opening rows, one line per reading and
    // the loss row.
    QCOMPARE(lines.size(), START_ROWS.size() + readings.size() + 1);
    // The loss row has four empty tab-separated fields before its event.
    QVERIFY2(lines.last().endsWith("\t\t\t\tdetector lost"), lines.last().constData());
    QVERIFY(m_hooked.isEmpty());
}

// After a reconnection a dashed line with the gap's length stands at the first reading
// of the detector back, and stays on it as more readings come.
void TestConsole::gapLineStandsAtTheFirstReadingAfterAReconnection()
{
    // The first device's counts start at 1001.
    m_device->queueReplies(QStringLiteral("read"), StandIn::countReplies(1001, 5000));
    ListedPorts ports({ m_device->portName() });
    const auto window = start(ports);
    waitForConnection(*window);
    window->menu_bar_view->reconnect_action->trigger();
    // Room for every reading of the test.
    window->main_view->console_tab->plot_controls->data_points_box->setValue(100'000);
    window->pd_presenter->plot_presenter()->updateDataLength();
    const auto back = StandIn::withSerial(1042);
    QVERIFY(back->isValid());
    // The returning detector's counts start at 5001.
    back->queueReplies(QStringLiteral("read"), StandIn::countReplies(5001, 5000));
    QSignalSpy readings(window->pd_presenter, &PdConsolePresenter::reading_signal);
    qsizetype readingsWhenLost = -1;
    connect(window->pd_presenter, &PdConsolePresenter::detector_lost_signal, this,
        [&] { readingsWhenLost = readings.size(); });
    window->tool_bar_view->run_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 20, 20000);

    // The first device vanishes with nothing listed in its place.
    ports.set({});
    m_device->vanishAfter(0);
    QTRY_VERIFY_WITH_TIMEOUT(window->status_bar_view->reconnect_label->isVisible(), 30000);
    // The returning detector appears once the console is waiting.
    ports.set({ back->portName() });
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= readingsWhenLost + 20, 30000);
    window->tool_bar_view->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
    QCoreApplication::sendPostedEvents();
    // Replots, so the gap line takes its place.
    window->main_view->console_tab->data_plot->signal_plot->replot();

    const SignalBuffer &buffer = window->pd_presenter->plot_presenter()->signal_data();
    // The buffer holds every reading.
    QCOMPARE(buffer.size(), readings.size());
    // The reading at index readingsWhenLost is the returning detector's first, 5001.
    QCOMPARE(buffer.at(readingsWhenLost), 5001);
    const std::vector<const MarkerLine *> lines = window->marker_presenter->lines();
    QCOMPARE(lines.size(), size_t(1));
    QVERIFY(lines.front()->isVisible());
    // The line's x is the 1-based number of that reading, one more than its buffer index.
    QCOMPARE(lines.front()->x(), double(readingsWhenLost + 1));
    // The label gives the gap's length in seconds with one decimal.
    static const QRegularExpression gap(QStringLiteral("^gap \\d+\\.\\d s$"));
    QVERIFY2(gap.match(lines.front()->label()).hasMatch(), qPrintable(lines.front()->label()));
    // The gap line is not a marker of the marker list.
    QCOMPARE(window->marker_presenter->markers().rowCount(), 0);
}

// The detector's entry in the address box at the window's first size: its whole text,
// also as the tip of the item and of the box, in both themes, and the toolbar's
// controls stay where they are when the theme changes.
void TestConsole::addressBoxShowsItsWholeItem()
{
    const auto window = start();
    waitForConnection(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QComboBox &box = *window->tool_bar_view->address_box;
    const QString text = QStringLiteral("SIPM-A1-1042 (%1)").arg(m_device->portName());
    QCOMPARE(box.currentText(), text);
    // The item's tip and the box's tip both give the whole entry.
    QCOMPARE(box.itemData(0, Qt::ToolTipRole).toString(), text);
    QCOMPARE(box.toolTip(), text);
    QVERIFY(box.isVisible());
    // The box lies within the toolbar.
    QVERIFY(window->tool_bar_view->rect().contains(box.geometry()));
    // The box takes its width from its items a moment after they are listed.
    QTRY_VERIFY2(showsWholeItem(box), qPrintable(QString::number(box.width())));
    // Lays out pending layout requests, so the places recorded next are settled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<QRect> places = controlPlaces(*window->tool_bar_view);
    // Each control ends to the left of the next one's start, so none overlaps its neighbour.
    for (qsizetype i = 1; i < places.size(); ++i)
        QVERIFY2(places.at(i - 1).right() < places.at(i).left(), qPrintable(QString::number(i)));

    // Starting from init's dark theme, the first trigger gives light and the second dark again.
    for (const QString theme : { "light", "dark" }) {
        window->menu_bar_view->theme_action->trigger();
        QCOMPARE(window->theme(), theme);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY2(showsWholeItem(box), qPrintable(theme));
        // The controls keep their exact places in both themes.
        QCOMPARE(controlPlaces(*window->tool_bar_view), places);
    }
    window->close();
}

void TestConsole::storedGeometryOpensWithinTheScreen_data()
{
    // The stored values are held as QVariant; an invalid one means nothing is stored for that key.
    QTest::addColumn<QVariant>("maximised");
    QTest::addColumn<QVariant>("position");
    QTest::addColumn<QVariant>("geometry");
    // The size of the contents that the window has, or returns to from maximised:
    // none for 80 % of the screen, or the whole screen, frame included.
    QTest::addColumn<QSize>("expected");
    // Whether the window's framed normal geometry should fill the available screen area.
    QTest::addColumn<bool>("wholeScreen");
    // Whether the stored geometry has to be fitted, which a WARNING names.
    QTest::addColumn<bool>("fitted");

    const QVariant none;
    // A size far beyond any screen.
    const QRect huge(0, 0, 99'999'999, 99'999'999);
    // Too large: it must be fitted and end up filling the screen.
    QTest::newRow("larger than any screen")
        << QVariant(0) << QVariant(QPoint(50, 40)) << QVariant(huge) << QSize() << true << true;
    // Off the screen at a size that fits: it is moved, keeping 760 by 700.
    QTest::newRow("off the screen")
        << QVariant(0) << QVariant(QPoint(5000, -4000)) << QVariant(QRect(0, 0, 760, 700))
        << QSize(760, 700) << false << true;
    // A rectangle starting at the smallest int with width int max: its right edge is INT_MIN +
    // INT_MAX - 1, which is -2.
    const int most = std::numeric_limits<int>::max();
    QTest::newRow("as large as a number holds, off the screen")
        << QVariant(0) << QVariant(QPoint(5000, -4000))
        << QVariant(QRect(-most - 1, -most - 1, most, most)) << QSize() << true << true;
    // Maximised with an oversized normal geometry: the normal geometry is fitted to the whole
    // screen.
    QTest::newRow("maximised, larger than the screen")
        << QVariant(1) << none << QVariant(huge) << QSize() << true << true;
    // Maximised with a fitting size: nothing to fit, and 760 by 700 stays the normal size.
    QTest::newRow("maximised, smaller than the screen")
        << QVariant(1) << QVariant(QPoint(10, 10)) << QVariant(QRect(0, 0, 760, 700))
        << QSize(760, 700) << false << false;
    // Nothing stored: the window opens maximised, with a normal size of 80 % of the screen.
    QTest::newRow("maximised, no size stored") << none << none << none << QSize() << false << false;
}

void TestConsole::storedGeometryOpensWithinTheScreen()
{
    QFETCH(QVariant, maximised);
    QFETCH(QVariant, position);
    QFETCH(QVariant, geometry);
    QFETCH(QSize, expected);
    QFETCH(bool, wholeScreen);
    QFETCH(bool, fitted);
    QSettings settings;
    // Keys are written under the window's settings group.
    const QString group = QLatin1String(MainWindow::GROUP) + QLatin1Char('/');
    for (const auto &[key, value] : { std::pair { "maximised", maximised },
             std::pair { "pos", position }, std::pair { "geometry", geometry } }) {
        // Writes only the values the row gives.
        if (value.isValid())
            settings.setValue(group + QLatin1String(key), value);
    }
    // Writes the values out before the window reads them.
    settings.sync();
    // Rows that need fitting declare the warning as expected.
    if (fitted)
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^The stored window geometry \\(src\\.MainWindow/"
                                              "geometry\\) does not fit the screen")));

    const auto window = start();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // The screen area open to windows, without taskbars and the like.
    const QRect area = window->screen()->availableGeometry();
    const bool isMaximised = window->windowState() & Qt::WindowMaximized;
    // Maximised when the stored flag is non-zero or when nothing is stored.
    QCOMPARE(isMaximised, maximised.toInt() != 0 || !maximised.isValid());
    // Where maximising has no effect, the window keeps its normal geometry, frame and all.
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QRect normal = isMaximised ? window->normalGeometry() : inner;
    // Widens the normal geometry by the frame's margins: inner at (8, 31) and outer at (0, 0) move
    // the left edge by -8 and the top by -31.
    const QRect framed = normal.adjusted(outer.left() - inner.left(), outer.top() - inner.top(),
        outer.right() - inner.right(), outer.bottom() - inner.bottom());
    QVERIFY2(area.contains(framed),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(framed.x())
                       .arg(framed.y())
                       .arg(framed.width())
                       .arg(framed.height())));
    if (wholeScreen)
        QCOMPARE(framed.size(), area.size());
    else
        QCOMPARE(normal.size(), expected.isValid() ? expected : area.size() * 0.8);
    // The whole frame as shown also lies within the area.
    QVERIFY(area.contains(window->frameGeometry()));
    window->close();
}

int main(int argc, char **argv)
{
    // The test object is declared before the Application, so it outlives the Application whose
    // hook refers to it.
    TestConsole test;
    Application app(argc, argv, [&test](const ErrorInfo &error) { test.hook(error); });
    // Runs every test slot, passing on the command-line arguments.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_console.moc"
