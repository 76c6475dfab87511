/*
 * Drives PdConsolePresenter against a VirtualPhotodetector and checks what its ConsoleTab
 * read-outs, its plot buffer and its signals show. init gives each test a fresh device, view and
 * presenter over cleared test settings. The presenter runs its measurement task on m_pool, so
 * waitUntilIdle waits for the pool, delivers the signals the task queued, and then waits for
 * isRunning to clear. Scripted replies set the counts the device sends, and QSignalSpy or lambdas
 * record readings, events and errors in order. ListedPorts supplies the port list the presenter
 * searches, which lets tests make a detector vanish and return on another port.
 */
#include "ListedPorts.h"
#include "ModalDialogAnswer.h"
#include "StrictTest.h"
#include "TestSettingsStore.h"

#include "CheckableControlButton.h"
#include "SiPM.h"
#include "VirtualPhotodetector.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/PdConsolePresenter.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/CountLCD.h"
#include "views/console_views/DataDisplay.h"
#include "views/console_views/PlotControlWidget.h"

#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <variant>

using namespace std::chrono_literals;

namespace {

using PresenterAction = std::function<void(PdConsolePresenter &)>;

// Formats each count as the device's read reply, e.g. 480 becomes "<read 480>".
QStringList countReplies(const QList<int> &counts)
{
    QStringList replies;
    for (const int count : counts)
        replies << QStringLiteral("<read %1>").arg(count);
    return replies;
}

// The number a read-out holds, truncated to an integer.
qint64 shown(const CountLCD *lcd)
{
    return static_cast<qint64>(lcd->value());
}

// Replies for a consecutive run of counts: countRun(1001, 5000) gives 1001 through 6000.
QStringList countRun(int first, int count)
{
    QList<int> counts;
    for (int i = 0; i < count; ++i)
        counts << first + i;
    return countReplies(counts);
}

// A second virtual device that differs from the others by its serial number, for tests where the
// presenter must tell detectors apart.
std::unique_ptr<VirtualPhotodetector> detectorWithSerial(qint64 serialNumber)
{
    VirtualPhotodetector::Identity identity;
    identity.serialNumber = serialNumber;
    return std::make_unique<VirtualPhotodetector>(identity);
}

// The digits a read-out draws.
QImage drawn(CountLCD *lcd)
{
    return lcd->grab().toImage();
}

// Images of the live, maximum and minimum read-outs, compared before and after to prove nothing
// new was painted.
QList<QImage> drawnReadOuts(const DataDisplay &display)
{
    return { drawn(display.measure_lcd), drawn(display.max_lcd), drawn(display.min_lcd) };
}

// Tests wait until none of the three read-outs reports a pending count before grabbing or
// comparing their images.
bool readOutsPending(const DataDisplay &display)
{
    return display.measure_lcd->hasPendingCount() || display.max_lcd->hasPendingCount()
        || display.min_lcd->hasPendingCount();
}

} // namespace

// Lets a PresenterAction be stored in a QTest data column, as endingTheWait_data does.
Q_DECLARE_METATYPE(PresenterAction)

class TestPdConsolePresenter : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstReadingSetsAllThreeReadOuts();
    void extremesFollowTheValuesStillOnThePlot_data();
    void extremesFollowTheValuesStillOnThePlot();
    void zeroShiftsReadingsAndExtremes();
    void zeroAndSettingsAreEventsAmongTheReadings();
    void zeroWithoutDetectorSpringsBack();
    void zeroToAnOffsetActsAsTheZeroButton();
    void countsTooLongForTheReadOutsAreNeverDrawn_data();
    void countsTooLongForTheReadOutsAreNeverDrawn();
    void startingExtremesNeverReachTheReadOuts();
    void clearingResetsThreeReadOutsAndKeepsTheCursor();
    void disconnectWithoutATask();
    void disconnectWithARunningTask();
    void disconnectAfterTheTaskLeftItsLoop();
    void idleChangeWithTheDeviceGoneIsReported();
    void settingAnsweredWithAnotherValue_data();
    void settingAnsweredWithAnotherValue();
    void restoredSettingAnsweredWithAnotherValueIsReported();
    void changeWhileAStoppingTaskHoldsThePortNeverInterleaves();
    void startQueriesTheDetectorTwiceBeforeTheLoop();
    void everyReadingOfTheTaskReachesThePlot();
    void idleAutoZeroGivesTheNewBaseline();
    void autoZeroWithoutDetectorFails();
    void runWithoutDetectorStartsNothing();
    void lostDetectorComesBackOnAnotherPort();
    void endingTheWait_data();
    void endingTheWait();
    void unreadableRepliesAreNotWaitedFor();

private:
    void connectDetector(double timeout = 1.0);
    // Connected as the search found it, so that reconnecting can follow it.
    void connectFollowedDetector(const DetectorSettings &settings);
    // Runs until count readings have reached the console, then stops.
    void measure(int count);
    void waitUntilIdle();
    void setDataLength(int length);

    // Holds the settings store that useTestSettingsStore sets up once for the whole case.
    QTemporaryDir m_settingsDir;
    // The pool the presenter runs its tasks on; tests wait on it to know a task has ended.
    QThreadPool m_pool;
    std::unique_ptr<ConsoleTab> m_view;
    std::unique_ptr<PdConsolePresenter> m_presenter;
    std::unique_ptr<VirtualPhotodetector> m_device;
    // Shared with the presenter through connectPd, and kept here so tests can check its connection
    // afterwards.
    std::shared_ptr<SiPM> m_detector;
};

void TestPdConsolePresenter::initTestCase()
{
    // Redirects QSettings into the temporary directory once, before any test reads configuration.
    QVERIFY(useTestSettingsStore(m_settingsDir));
}

void TestPdConsolePresenter::init()
{
    StrictTest::init();
    // Cleared so no test inherits another's data length or other settings.
    QSettings().clear();
    m_device = std::make_unique<VirtualPhotodetector>();
    QVERIFY(m_device->isValid());
    // A short zero duration keeps autoZero quick in these tests.
    m_device->setZeroDuration(50ms);
    m_view = std::make_unique<ConsoleTab>();
    m_presenter = std::make_unique<PdConsolePresenter>(m_view.get(), &m_pool);
    m_presenter->updateTheme(QStringLiteral("dark"));
}

void TestPdConsolePresenter::cleanup()
{
    // Stops the task, waits for the pool, and delivers queued signals before anything is
    // destroyed, so nothing queued reaches a freed object. The presenter goes before the view it
    // was given, and the detector before the device it talks to.
    m_presenter->stopMeasurement();
    QVERIFY(m_pool.waitForDone(30000));
    QCoreApplication::sendPostedEvents();
    m_presenter.reset();
    m_view.reset();
    m_detector.reset();
    m_device.reset();
}

void TestPdConsolePresenter::connectDetector(double timeout)
{
    // The same timeout is used for both timeouts; tests that make the device vanish pass 0.3 s so
    // the failure shows sooner.
    m_detector = std::make_shared<SiPM>(m_device->portName(), 115200, timeout, timeout);
    m_presenter->connectPd(m_detector);
}

void TestPdConsolePresenter::connectFollowedDetector(const DetectorSettings &settings)
{
    m_detector = std::make_shared<SiPM>(m_device->portName(), 115200, 1.0, 1.0);
    // Port, "SIPM-A1" and serial 1042 make up the identity the presenter follows. The loss signal
    // reports it as "SIPM-A1-1042", and a returning device needs serial 1042 to be taken back.
    m_presenter->connectPd(
        m_detector, { m_device->portName(), QStringLiteral("SIPM-A1"), 1042 }, settings);
}

void TestPdConsolePresenter::measure(int count)
{
    // The spy exists before the run starts, so no reading can be missed.
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= count, 20000);
    m_presenter->runClicked(false);
    waitUntilIdle();
}

void TestPdConsolePresenter::waitUntilIdle()
{
    QVERIFY(m_pool.waitForDone(30000));
    // The task's last signals are queued behind its end.
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY_WITH_TIMEOUT(!m_presenter->isRunning(), 10000);
}

void TestPdConsolePresenter::setDataLength(int length)
{
    // Writes the plot's data length under DataPlotPresenter's group and key; readConfig makes the
    // presenter apply it.
    QSettings().setValue(DataPlotPresenter::SETTINGS_GROUP + QStringLiteral("/")
            + DataPlotPresenter::DATA_LENGTH_KEY,
        length);
    m_presenter->readConfig();
}

void TestPdConsolePresenter::firstReadingSetsAllThreeReadOuts()
{
    connectDetector();
    m_device->queueReplies(QStringLiteral("read"), { QStringLiteral("<read 4321>") });
    const DataDisplay *display = m_view->data_display;
    QList<qint64> first;
    // The three read-outs are sampled at the first temperature_signal only, so readings that
    // follow cannot change what is compared.
    connect(m_presenter.get(), &PdConsolePresenter::temperature_signal, this, [&] {
        if (first.isEmpty())
            first << shown(display->measure_lcd) << shown(display->max_lcd)
                  << shown(display->min_lcd);
    });
    measure(1);
    QCOMPARE(first, QList<qint64>({ 4321, 4321, 4321 }));
}

void TestPdConsolePresenter::extremesFollowTheValuesStillOnThePlot_data()
{
    QTest::addColumn<QList<int>>("counts");
    QList<int> falling;
    QList<int> rising;
    // Falling runs 100 down to −50 and rising runs 0 up to 150. With ten kept, the first six
    // readings scroll out and take their extremes with them.
    for (int i = 0; i < 16; ++i) {
        falling << 100 - 10 * i;
        rising << 10 * i;
    }
    QTest::newRow("falling: the maximum scrolls out") << falling;
    QTest::newRow("rising: the minimum scrolls out") << rising;
    // 50 sits at index 0 and index 2. The maximum stays 50 until index 12, when the window 3 to 12
    // has dropped both copies and it becomes 11.
    QTest::newRow("repeated extreme stays while a copy is left")
        << QList<int> { 50, 7, 50, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12 };
}

void TestPdConsolePresenter::extremesFollowTheValuesStillOnThePlot()
{
    QFETCH(QList<int>, counts);
    // Keeps the ten newest values on the plot.
    setDataLength(10);

    // Once each reading's frame has come, the read-outs show the extremes of the ten newest.
    const DataDisplay *display = m_view->data_display;
    for (int i = 0; i < counts.size(); ++i) {
        // Feeds a count and temperature straight in, with no detector or task.
        m_presenter->_receiveData(counts.at(i), 25.0);
        // The ten newest values: at i = 3 that is indices 0 to 3, and at i = 12 indices 3 to 12.
        const QList<int> window = counts.mid(std::max(0, i - 9), std::min(i + 1, 10));
        const auto [minimum, maximum] = std::minmax_element(window.cbegin(), window.cend());
        // QTRY waits because the read-outs only show a value once its frame has come.
        QTRY_COMPARE(std::pair(shown(display->max_lcd), shown(display->min_lcd)),
            std::pair(qint64(*maximum), qint64(*minimum)));
    }
}

void TestPdConsolePresenter::zeroShiftsReadingsAndExtremes()
{
    // The queued 480 is answered first, so the plot holds 480 followed by 500s.
    connectDetector();
    // Then 500 for every reading, so one after the stop request changes nothing.
    m_device->queueReplies(QStringLiteral("read"), countReplies({ 480 }));
    m_device->setReply(QStringLiteral("read"), QStringLiteral("<read 500>"));
    measure(3);
    const DataDisplay *display = m_view->data_display;
    const SignalBuffer &buffer = m_presenter->plot_presenter()->signal_data();
    QTRY_COMPARE(shown(display->measure_lcd), 500);

    // The offset becomes 500, the last count, so the plot shifts in place. The maximum 500 becomes
    // 0, and the first value and minimum 480 become −20.
    m_view->plot_controls->zero_button->click();
    QCOMPARE(shown(display->max_lcd), 0);
    QCOMPARE(shown(display->min_lcd), -20);
    QCOMPARE(buffer.at(0), -20);
    m_device->setReply(QStringLiteral("read"), QStringLiteral("<read 520>"));
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    measure(1);
    // The reading keeps the detector's raw 520, and zeroed carries 520 − 500 = 20.
    QCOMPARE(readings.first().at(0).value<Reading>().count, qint64(520));
    QCOMPARE(readings.first().at(0).value<Reading>().zeroed, qint64(20));
    QTRY_COMPARE(shown(display->measure_lcd), 20);
    QCOMPARE(buffer.at(buffer.size() - 1), 20);
    QTRY_COMPARE(shown(display->max_lcd), 20);
    QCOMPARE(shown(display->min_lcd), -20);

    // Switching zero off puts the raw counts back into the plot and the extremes.
    m_view->plot_controls->zero_button->click();
    QCOMPARE(shown(display->max_lcd), 520);
    QCOMPARE(shown(display->min_lcd), 480);
    QCOMPARE(buffer.at(0), 480);
    QCOMPARE(buffer.at(buffer.size() - 1), 520);
    QSignalSpy raw(m_presenter.get(), &PdConsolePresenter::reading_signal);
    measure(1);
    // With no offset, zeroed equals the raw count.
    QCOMPARE(raw.first().at(0).value<Reading>().zeroed, qint64(520));
}

// The zero offset switched on and off and a setting written while measuring are events
// of the run, each standing between the readings around the moment it happened; a
// reading's zeroed count follows the offset of its moment.
void TestPdConsolePresenter::zeroAndSettingsAreEventsAmongTheReadings()
{
    connectDetector();
    m_device->setReply(QStringLiteral("read"), QStringLiteral("<read 500>"));
    QList<std::variant<Reading, QString>> stream;
    QList<Stamp> times;
    QStringList told;
    connect(
        m_presenter.get(), &PdConsolePresenter::reading_signal, this, [&](const Reading &reading) {
            stream << reading;
            times << reading.time;
        });
    connect(m_presenter.get(), &PdConsolePresenter::event_signal, this,
        [&](const QString &text, const Stamp &time) {
            stream << text;
            times << time;
            told << text;
        });
    // Counts only the readings in the stream, leaving the events out.
    const auto readings = [&stream] {
        return std::count_if(stream.cbegin(), stream.cend(),
            [](const auto &item) { return std::holds_alternative<Reading>(item); });
    };
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings() >= 3, 20000);
    m_view->plot_controls->zero_button->click();
    // The first event must be the zero offset's own row.
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 20000);
    m_presenter->setPrecision(3);
    QTRY_VERIFY_WITH_TIMEOUT(told.contains(QStringLiteral("precision 3")), 20000);
    // The readings so far all came while zeroed and before the second click. Only these are
    // checked below, since the second click may land anywhere after them.
    const qsizetype after = readings();
    QTRY_VERIFY_WITH_TIMEOUT(readings() >= after + 3, 20000);
    m_view->plot_controls->zero_button->click();
    m_presenter->runClicked(false);
    waitUntilIdle();
    QCoreApplication::sendPostedEvents();

    // Readings and events arrive in time order, never going back.
    for (qsizetype i = 1; i < times.size(); ++i)
        QVERIFY(times.at(i - 1).monotonic <= times.at(i).monotonic);
    QCOMPARE(told, QStringList({ "zero offset 500", "precision 3", "zero offset off" }));
    // Until Ø went off again, every reading after the offset's row is zeroed by it,
    // while the detector's count stays as it was sent.
    qsizetype seen = 0;
    bool zeroed = false;
    for (const auto &item : std::as_const(stream)) {
        if (const auto *text = std::get_if<QString>(&item)) {
            zeroed = zeroed || *text == QLatin1String("zero offset 500");
            continue;
        }
        const Reading &reading = std::get<Reading>(item);
        QCOMPARE(reading.count, qint64(500));
        if (zeroed && seen < after)
            QCOMPARE(reading.zeroed, qint64(0));
        ++seen;
    }
    // The precision set during the run reached the device.
    QCOMPARE(m_device->precision(), 3);
}

void TestPdConsolePresenter::zeroToAnOffsetActsAsTheZeroButton()
{
    connectDetector();
    m_device->queueReplies(QStringLiteral("read"), countReplies({ 480 }));
    m_device->setReply(QStringLiteral("read"), QStringLiteral("<read 500>"));
    measure(3);
    const DataDisplay *display = m_view->data_display;
    const SignalBuffer &buffer = m_presenter->plot_presenter()->signal_data();
    CheckableControlButton *zero = m_view->plot_controls->zero_button;
    QTRY_COMPARE(shown(display->measure_lcd), 500);

    // An explicit offset of 490 checks the zero button and shifts the plot. The maximum 500
    // becomes 10, and the first value and minimum 480 become −10.
    m_presenter->zeroTo(490);
    QVERIFY(zero->isChecked());
    QCOMPARE(m_presenter->zeroOffset(), std::optional<qint64>(490));
    QCOMPARE(shown(display->max_lcd), 10);
    QCOMPARE(shown(display->min_lcd), -10);
    QCOMPARE(buffer.at(0), -10);

    // Again while zeroed: the new offset replaces the old one.
    m_presenter->zeroTo(495);
    QVERIFY(zero->isChecked());
    QCOMPARE(m_presenter->zeroOffset(), std::optional<qint64>(495));
    // With 495 the maximum 500 becomes 5 and the minimum 480 becomes −15, taken from the raw
    // counts rather than the earlier 490.
    QCOMPARE(shown(display->max_lcd), 5);
    QCOMPARE(shown(display->min_lcd), -15);
    QCOMPARE(buffer.at(0), -15);
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    m_presenter->_receiveData(500, 25.0);
    // A new reading of 500 is zeroed to 500 − 495 = 5.
    QCOMPARE(readings.first().at(0).value<Reading>().zeroed, qint64(5));

    // The button turns the offset off, whichever way it was set.
    zero->click();
    QVERIFY(!m_presenter->zeroOffset());
    QCOMPARE(shown(display->max_lcd), 500);
    QCOMPARE(shown(display->min_lcd), 480);
    QCOMPARE(buffer.at(0), 480);
    QCOMPARE(buffer.at(buffer.size() - 1), 500);
}

void TestPdConsolePresenter::zeroWithoutDetectorSpringsBack()
{
    // Puts 7 on the plot without any detector connected.
    m_presenter->plot_presenter()->updatePlot(7);
    CheckableControlButton *zero = m_view->plot_controls->zero_button;
    // With no detector, the click unchecks the button and leaves the plot's values as they were.
    zero->click();
    QVERIFY(!zero->isChecked());
    QCOMPARE(m_presenter->plot_presenter()->signal_data().at(0), 7);
}

void TestPdConsolePresenter::countsTooLongForTheReadOutsAreNeverDrawn_data()
{
    QTest::addColumn<int>("count");

    QTest::newRow("ten digits") << 1234567890;
    QTest::newRow("nine digits and a sign") << -123456789;
}

void TestPdConsolePresenter::countsTooLongForTheReadOutsAreNeverDrawn()
{
    QFETCH(int, count);
    const DataDisplay &display = *m_view->data_display;
    // Draws 42 first, to have a stable picture to compare against.
    m_presenter->_receiveData(42, 25.0);
    QTRY_VERIFY(!readOutsPending(display));
    const QList<QImage> before = drawnReadOuts(display);

    // No detector sends such a count; the plot refuses it rather than wrap it.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("^Count %1 lies beyond the plot's range").arg(count)));
    m_presenter->_receiveData(count, 25.0);
    QTRY_VERIFY(!readOutsPending(display));

    // The live read-out and the extreme it became keep the 42 they drew.
    QCOMPARE(drawnReadOuts(display), before);
    // The live read-out still reports the refused count as its value, though it was never painted.
    QCOMPARE(shown(display.measure_lcd), count);
}

void TestPdConsolePresenter::startingExtremesNeverReachTheReadOuts()
{
    // Room for every reading of the test, however many a loaded machine lets come.
    setDataLength(1'000'000);
    connectDetector();
    m_device->setReply(QStringLiteral("read"), QStringLiteral("<read 500>"));
    measure(1);
    const DataDisplay &display = *m_view->data_display;
    QTRY_COMPARE(shown(display.measure_lcd), 500);
    CheckableControlButton *zero = m_view->plot_controls->zero_button;
    // The offset is 500, so the reading of 520 that follows is shown as 20.
    zero->click();
    m_device->setReply(QStringLiteral("read"), QStringLiteral("<read 520>"));
    measure(1);
    QTRY_VERIFY(!readOutsPending(display));
    const QList<QImage> before = drawnReadOuts(display);

    // Disconnected while zeroed, connected again, zero off before any reading.
    m_presenter->disconnectPd();
    connectDetector();
    zero->click();
    QVERIFY(!zero->isChecked());
    QTRY_VERIFY(!readOutsPending(display));
    // Switching zero off while no reading has come after reconnecting must not repaint the
    // read-outs with stale extremes.
    QCOMPARE(drawnReadOuts(display), before);

    // The next reading brings the extremes of the plot, which holds raw counts again.
    measure(1);
    const SignalBuffer &buffer = m_presenter->plot_presenter()->signal_data();
    QTRY_COMPARE(shown(display.max_lcd), buffer.maximum());
    // The plot holds raw counts again, 500 and 520, so the minimum is 500.
    QCOMPARE(buffer.maximum(), 520);
    QTRY_COMPARE(shown(display.min_lcd), 500);
}

void TestPdConsolePresenter::clearingResetsThreeReadOutsAndKeepsTheCursor()
{
    connectDetector();
    measure(3);
    const DataDisplay *display = m_view->data_display;
    // The cursor read-out is set by hand here, to show that clearing leaves it alone.
    display->cursor_lcd->display(77);
    QVERIFY(shown(display->measure_lcd) != 0);

    // Answers the clear confirmation with Yes and records that a dialog was shown.
    const ModalDialogAnswer yes(ModalDialogAnswer::pressButton(QMessageBox::Yes));
    QSignalSpy reset(m_presenter->plot_presenter(), &DataPlotPresenter::reset_signal);
    m_view->plot_controls->clear_button->click();
    QVERIFY(yes.answered());
    QCOMPARE(reset.size(), 1);
    QCOMPARE(shown(display->measure_lcd), 0);
    QCOMPARE(shown(display->max_lcd), 0);
    QCOMPARE(shown(display->min_lcd), 0);
    QCOMPARE(shown(display->cursor_lcd), 77);
    // The next reading sets the extremes afresh.
    m_device->queueReplies(QStringLiteral("read"), countReplies({ 9 }));
    measure(1);
    QTRY_COMPARE(shown(display->max_lcd), m_presenter->plot_presenter()->signal_data().maximum());
}

void TestPdConsolePresenter::disconnectWithoutATask()
{
    connectDetector();
    QSignalSpy disconnected(m_presenter.get(), &PdConsolePresenter::disconnect_signal);
    m_presenter->disconnectPd();
    // Without a running task the disconnect signal comes at once, inside the call.
    QCOMPARE(disconnected.size(), 1);
    QVERIFY(!m_presenter->hasDetector());
}

void TestPdConsolePresenter::disconnectWithARunningTask()
{
    connectDetector();
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    QSignalSpy disconnected(m_presenter.get(), &PdConsolePresenter::disconnect_signal);
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 2, 20000);
    m_presenter->disconnectPd();
    // With a task running, the signal waits until the task has ended.
    QCOMPARE(disconnected.size(), 0);
    QVERIFY(disconnected.wait(20000));
    QCOMPARE(disconnected.size(), 1);
    QVERIFY(!m_presenter->hasDetector());
    QVERIFY(!m_presenter->isRunning());
    QVERIFY(!m_detector->isConnected());
    // The read-outs and the plot keep what they show.
    QVERIFY(m_presenter->plot_presenter()->signal_data().size() >= 2);
}

void TestPdConsolePresenter::disconnectAfterTheTaskLeftItsLoop()
{
    connectDetector(0.3);
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    QSignalSpy commErrors(m_presenter.get(), &PdConsolePresenter::comm_error_signal);
    QSignalSpy disconnected(m_presenter.get(), &PdConsolePresenter::disconnect_signal);
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 1, 20000);
    m_device->vanishAfter(0);
    // The disconnection comes in answer to the error, when the task has already
    // left its loop and will not announce it.
    connect(m_presenter.get(), &PdConsolePresenter::comm_error_signal, m_presenter.get(),
        &PdConsolePresenter::disconnectPd);
    QVERIFY(disconnected.wait(20000));
    // Exactly one communication error comes, with the message below.
    QCOMPARE(commErrors.size(), 1);
    QCOMPARE(commErrors.first().first().toString(),
        "Unable to communicate with the device, please check the connection and try again.");
    QCOMPARE(disconnected.size(), 1);
    QVERIFY(!m_presenter->hasDetector());
}

void TestPdConsolePresenter::idleChangeWithTheDeviceGoneIsReported()
{
    connectDetector(0.3);
    // Waits until the device is gone, so every setter meets a missing device.
    m_device->vanishAfter(0);
    QTRY_VERIFY_WITH_TIMEOUT(m_device->hasVanished(), 10000);
    QSignalSpy commErrors(m_presenter.get(), &PdConsolePresenter::comm_error_signal);
    m_presenter->setBaseline(25);
    m_presenter->setTempComp(true);
    m_presenter->setPrecision(3);
    // Each idle setter reports its own failure at once, in call order.
    QCOMPARE(commErrors.size(), 3);
    QCOMPARE(
        commErrors.at(0).first().toString(), "Failed to set baseline. Device may be disconnected.");
    QCOMPARE(commErrors.at(1).first().toString(),
        "Failed to set temperature compensation. Device may be disconnected.");
    QCOMPARE(commErrors.at(2).first().toString(),
        "Failed to set precision. Device may be disconnected.");
}

void TestPdConsolePresenter::settingAnsweredWithAnotherValue_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("idle") << false;
    QTest::newRow("measuring") << true;
}

void TestPdConsolePresenter::settingAnsweredWithAnotherValue()
{
    QFETCH(bool, running);
    connectDetector();
    // The device answers a request for baseline 250 with baseline 0.
    m_device->setReply(QStringLiteral("baseline 250"), QStringLiteral("<baseline 0>"));
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    QSignalSpy refused(m_presenter.get(), &PdConsolePresenter::setting_refused_signal);
    QSignalSpy commErrors(m_presenter.get(), &PdConsolePresenter::comm_error_signal);
    if (running) {
        m_presenter->runClicked(true);
        QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 1, 20000);
    }

    m_presenter->setBaseline(250);

    // The port is named in the refusal text, and the answered value comes at its end.
    const QString refusal = "The photodetector at " + m_device->portName()
        + " did not take the baseline 250: it "
          "answered 0";
    // While measuring, a refusal stops the run and arrives as a communication error. While idle,
    // it arrives through setting_refused_signal as message, setting name and answered value, and
    // nothing else is raised.
    if (running) {
        QVERIFY(commErrors.wait(20000));
        QCOMPARE(commErrors.first().first().toString(),
            refusal
                + ". The measurement was stopped; connect again to see the settings the detector "
                  "holds.");
        waitUntilIdle();
        QVERIFY(refused.isEmpty());
        // No reading after the refusal carries the baseline that was asked for.
        for (const QList<QVariant> &reading : std::as_const(readings))
            QVERIFY(reading.first().value<Reading>().baseline != std::optional<int>(250));
    } else {
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().at(0).toString(), refusal);
        QCOMPARE(refused.first().at(1).toString(), QStringLiteral("baseline"));
        QCOMPARE(refused.first().at(2).toInt(), 0);
        QVERIFY(commErrors.isEmpty());
    }
    // Either way the device keeps the 0 it answered with.
    QCOMPARE(m_device->baseline(), 0);
}

void TestPdConsolePresenter::restoredSettingAnsweredWithAnotherValueIsReported()
{
    ListedPorts ports({ m_device->portName() });
    m_presenter->setPortLister(ports.lister());
    m_presenter->setReconnect(true);
    // Among the settings to give back is the baseline 250, which the returning device refuses.
    connectFollowedDetector({ 250, true, 2 });
    const auto back = detectorWithSerial(1042);
    QVERIFY(back->isValid());
    back->setReply(QStringLiteral("baseline 250"), QStringLiteral("<baseline 0>"));
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    QSignalSpy lost(m_presenter.get(), &PdConsolePresenter::detector_lost_signal);
    QSignalSpy commErrors(m_presenter.get(), &PdConsolePresenter::comm_error_signal);
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 1, 20000);

    m_device->vanishAfter(0);
    QVERIFY(lost.wait(30000));
    const qsizetype readingsWhenLost = readings.size();
    // The device with the same serial number appears on a new port.
    ports.set({ back->portName() });

    QTRY_VERIFY_WITH_TIMEOUT(!commErrors.isEmpty(), 30000);
    QCOMPARE(commErrors.first().first().toString(),
        "The photodetector at " + back->portName()
            + " did not take the baseline 250: it answered 0. The measurement was stopped; "
              "connect again to see the settings the detector holds.");
    waitUntilIdle();
    // No reading comes from the returning device once its setting is refused.
    QCOMPARE(readings.size(), readingsWhenLost);
    QCOMPARE(back->baseline(), 0);
}

void TestPdConsolePresenter::changeWhileAStoppingTaskHoldsThePortNeverInterleaves()
{
    connectDetector();
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 1, 20000);
    // Slow replies keep the task inside its cycle while the changes go straight out.
    m_device->setReplyDelay(100ms);
    m_presenter->runClicked(false);
    // The run counts as stopped at once, while the task may still be holding the port.
    QVERIFY(!m_presenter->isRunning());
    m_presenter->setBaseline(-321);
    m_presenter->setPrecision(1);
    m_presenter->setTempComp(true);
    waitUntilIdle();
    // The setters' commands were sent only between the task's exchanges, never interleaved with
    // them, and each one still took effect.
    QCOMPARE(m_device->interleavedCommands(), 0);
    QCOMPARE(m_device->baseline(), -321);
    QCOMPARE(m_device->precision(), 1);
    QVERIFY(m_device->tempCompensation());
}

void TestPdConsolePresenter::startQueriesTheDetectorTwiceBeforeTheLoop()
{
    connectDetector();
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 1, 20000);
    m_presenter->runClicked(false);
    waitUntilIdle();
    // Before its first reading, starting asks the device and serial number twice. Then each cycle
    // sends read followed by temp?.
    QCOMPARE(m_device->commandsReceived().mid(0, 6),
        QStringList({ "<device?>", "<serial?>", "<device?>", "<serial?>", "<read>", "<temp?>" }));
}

void TestPdConsolePresenter::everyReadingOfTheTaskReachesThePlot()
{
    connectDetector();
    // Leaves room for every reading, so none scrolls out of the buffer.
    setDataLength(100000);
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 500, 60000);
    m_presenter->runClicked(false);
    waitUntilIdle();

    // The device answered every "<temp?>" the loop sent: that is the task's count.
    const qsizetype emitted = m_device->commandsReceived().count(QStringLiteral("<temp?>"));
    QCOMPARE(readings.size(), emitted);
    const SignalBuffer &buffer = m_presenter->plot_presenter()->signal_data();
    QCOMPARE(buffer.size(), emitted);
    // Each buffer entry equals the zeroed count of the reading at the same position.
    for (qsizetype i = 0; i < emitted; ++i)
        QCOMPARE(qint64(buffer.at(i)), readings.at(i).at(0).value<Reading>().zeroed);
}

void TestPdConsolePresenter::idleAutoZeroGivesTheNewBaseline()
{
    connectDetector();
    QSignalSpy baselines(m_presenter.get(), &PdConsolePresenter::baseline_signal);
    m_presenter->autoZero();
    // An idle auto zero ends by reporting the baseline the device now holds, and it sends a zero
    // command.
    QVERIFY(baselines.wait(20000));
    QCOMPARE(baselines.first().first().toInt(), m_device->baseline());
    QVERIFY(m_device->commandsReceived().contains(QStringLiteral("<zero>")));
}

void TestPdConsolePresenter::autoZeroWithoutDetectorFails()
{
    QSignalSpy commErrors(m_presenter.get(), &PdConsolePresenter::comm_error_signal);
    m_presenter->autoZero();
    // With no detector, the error is reported at once.
    QCOMPARE(commErrors.size(), 1);
    QCOMPARE(commErrors.first().first().toString(),
        "Failed to auto zero baseline. Device may be disconnected.");
}

void TestPdConsolePresenter::runWithoutDetectorStartsNothing()
{
    m_presenter->runClicked(true);
    QVERIFY(!m_presenter->isRunning());
    // No task reached the pool, and the device was never written to.
    QCOMPARE(m_pool.activeThreadCount(), 0);
    QCOMPARE(m_device->commandsReceived(), QStringList());
}

// The detector goes and comes back on another port with the same serial number, a
// second one beside it with another: the measurement goes on with the first, given
// back its settings, and no reading of either side is lost or doubled.
void TestPdConsolePresenter::lostDetectorComesBackOnAnotherPort()
{
    ListedPorts ports({ m_device->portName() });
    m_presenter->setPortLister(ports.lister());
    m_presenter->setReconnect(true);
    connectFollowedDetector({ 123, true, 3 });
    // The first device sends 1001 onward and the returning one 5001 onward, so each reading shows
    // which device it came from.
    m_device->queueReplies(QStringLiteral("read"), countRun(1001, 5000));
    const auto other = detectorWithSerial(2002);
    const auto back = detectorWithSerial(1042);
    QVERIFY(other->isValid() && back->isValid());
    back->queueReplies(QStringLiteral("read"), countRun(5001, 5000));

    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    QSignalSpy lost(m_presenter.get(), &PdConsolePresenter::detector_lost_signal);
    QSignalSpy waits(m_presenter.get(), &PdConsolePresenter::reconnect_wait_signal);
    QSignalSpy ended(m_presenter.get(), &PdConsolePresenter::reconnect_end_signal);
    QSignalSpy backSignal(m_presenter.get(), &PdConsolePresenter::detector_back_signal);
    QSignalSpy commErrors(m_presenter.get(), &PdConsolePresenter::comm_error_signal);
    // Readings before the loss, and how many there were when it came.
    qsizetype readingsWhenLost = -1;
    connect(m_presenter.get(), &PdConsolePresenter::detector_lost_signal, this,
        [&] { readingsWhenLost = readings.size(); });
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 20, 20000);

    // Only the other detector is listed when the first one vanishes.
    ports.set({ other->portName() });
    m_device->vanishAfter(0);
    QVERIFY(lost.wait(30000));
    // The loss names the followed identity, "SIPM-A1-1042".
    QCOMPARE(lost.first().first().toString(), QStringLiteral("SIPM-A1-1042"));
    QVERIFY(m_presenter->isReconnecting());
    QVERIFY(!m_presenter->isRunning());
    QVERIFY(commErrors.isEmpty());
    // Only the other detector is there: it is asked who it is, and left alone.
    QTRY_VERIFY_WITH_TIMEOUT(other->commandsReceived().size() >= 3, 30000);
    QVERIFY(m_presenter->isReconnecting());
    // A change made while waiting is what the detector gets when it is back.
    m_presenter->setBaseline(-150);
    QVERIFY(!waits.isEmpty());
    QCOMPARE(waits.first().at(0).toString(), QStringLiteral("SIPM-A1-1042"));
    // The wait signal names the same identity.
    QCOMPARE(waits.first().at(1).toInt(), 0);

    ports.set({ other->portName(), back->portName() });
    QVERIFY(backSignal.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= readingsWhenLost + 20, 20000);
    QVERIFY(m_presenter->isRunning());
    QVERIFY(!m_presenter->isReconnecting());
    QCOMPARE(ended.size(), 1);
    QVERIFY(backSignal.first().first().toLongLong() >= 0);
    // The baseline change made while waiting went only to the returning device, never to the lost
    // one.
    QCOMPARE(m_device->commandsReceived().count(QStringLiteral("<baseline -150>")), 0);
    QCOMPARE(back->baseline(), -150);
    QVERIFY(back->tempCompensation());
    QCOMPARE(back->precision(), 3);
    const QStringList otherAsked = other->commandsReceived();
    QVERIFY(!otherAsked.isEmpty());
    for (const QString &command : otherAsked)
        QVERIFY2(command == "<device?>" || command == "<serial?>" || command == "<firmware?>",
            qPrintable(command));
    m_presenter->runClicked(false);
    waitUntilIdle();

    QList<qint64> counts;
    QList<qint64> numbers;
    for (const QList<QVariant> &reading : std::as_const(readings)) {
        counts << reading.at(0).value<Reading>().count;
        numbers << reading.at(0).value<Reading>().seq;
    }
    // One run: numbered on through the re-plug, none twice.
    for (qsizetype i = 0; i < numbers.size(); ++i)
        QCOMPARE(numbers.at(i), qint64(i + 1));
    for (qsizetype i = 0; i < counts.size(); ++i) {
        // Before the loss the counts run 1001, 1002, …. After it they continue from 5001, the
        // returning device's first count.
        const qint64 expected = i < readingsWhenLost ? 1001 + i : 5001 + (i - readingsWhenLost);
        QCOMPARE(counts.at(i), expected);
    }
    QCOMPARE(commErrors.size(), 0);
}

// However the wait ends without the detector, the console is left as a communication
// error leaves it, unless it was told to let go of the detector.
void TestPdConsolePresenter::endingTheWait_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<PresenterAction>("action");
    QTest::addColumn<bool>("commError");

    const PresenterAction nothing = [](PdConsolePresenter &) {};
    // Each row gives whether reconnecting is on, the wait's time-out, what to do once the loss is
    // signalled, and whether a communication error is expected. Only disconnecting ends with a
    // disconnect signal instead.
    QTest::newRow("reconnecting off") << false << 60000 << nothing << true;
    QTest::newRow("time-out") << true << 2000 << nothing << true;
    QTest::newRow("stop pressed") << true << 60000 << PresenterAction([](PdConsolePresenter &p) {
        p.runClicked(false);
    }) << true;
    QTest::newRow("reconnecting switched off")
        << true << 60000 << PresenterAction([](PdConsolePresenter &p) { p.setReconnect(false); })
        << true;
    QTest::newRow("disconnected") << true << 60000 << PresenterAction([](PdConsolePresenter &p) {
        p.disconnectPd();
    }) << false;
}

void TestPdConsolePresenter::endingTheWait()
{
    QFETCH(bool, reconnect);
    QFETCH(int, timeoutMs);
    QFETCH(PresenterAction, action);
    QFETCH(bool, commError);
    const ListedPorts ports({ m_device->portName() });
    m_presenter->setPortLister(ports.lister());
    m_presenter->setReconnect(reconnect);
    // 2 s in the time-out row, and 60 s elsewhere so that only the action ends the wait.
    m_presenter->setReconnectTimeout(std::chrono::milliseconds(timeoutMs));
    connectFollowedDetector({ 0, false, 2 });
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    QSignalSpy lost(m_presenter.get(), &PdConsolePresenter::detector_lost_signal);
    QSignalSpy ended(m_presenter.get(), &PdConsolePresenter::reconnect_end_signal);
    QSignalSpy commErrors(m_presenter.get(), &PdConsolePresenter::comm_error_signal);
    QSignalSpy disconnected(m_presenter.get(), &PdConsolePresenter::disconnect_signal);
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 3, 20000);

    m_device->vanishAfter(0);
    if (reconnect) {
        QVERIFY(lost.wait(30000));
        // The action is applied only once the loss has been signalled and the wait has begun.
        action(*m_presenter);
    }
    // Whichever way it ends, either a communication error or a disconnection comes.
    QTRY_VERIFY_WITH_TIMEOUT(!commErrors.isEmpty() || !disconnected.isEmpty(), 30000);
    QCOMPARE(lost.size(), reconnect ? 1 : 0);
    QCOMPARE(ended.size(), reconnect ? 1 : 0);
    QCOMPARE(commErrors.size(), commError ? 1 : 0);
    if (commError)
        QCOMPARE(commErrors.first().first().toString(),
            "Unable to communicate with the device, please check the connection and try again.");
    QCOMPARE(disconnected.size(), commError ? 0 : 1);
    // The detector is kept exactly when the ending was a communication error.
    QCOMPARE(m_presenter->hasDetector(), commError);
    QVERIFY(!m_presenter->isReconnecting());
    // The communication error comes before the task's thread has stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!m_presenter->isRunning(), 10000);
}

// The detector is there but makes no sense: searching for it elsewhere would not help.
void TestPdConsolePresenter::unreadableRepliesAreNotWaitedFor()
{
    const ListedPorts ports({ m_device->portName() });
    m_presenter->setPortLister(ports.lister());
    m_presenter->setReconnect(true);
    connectFollowedDetector({ 0, false, 2 });
    QSignalSpy readings(m_presenter.get(), &PdConsolePresenter::reading_signal);
    QSignalSpy lost(m_presenter.get(), &PdConsolePresenter::detector_lost_signal);
    QSignalSpy commErrors(m_presenter.get(), &PdConsolePresenter::comm_error_signal);
    m_presenter->runClicked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 3, 20000);

    // From here on every read reply is one the presenter reports as unreadable.
    m_device->setReply(QStringLiteral("read"), QStringLiteral("<read 1e3>"));
    QVERIFY(commErrors.wait(30000));
    QVERIFY2(commErrors.first().first().toString().contains(QStringLiteral("cannot be read")),
        qPrintable(commErrors.first().first().toString()));
    waitUntilIdle();
    // The unreadable reply ends the run without any loss signal or search for the detector.
    QVERIFY(lost.isEmpty());
    QVERIFY(!m_presenter->isReconnecting());
}

QTEST_MAIN(TestPdConsolePresenter)
#include "tst_pdconsolepresenter.moc"
