/*
 * Drives a ToolBarPresenter against a real MainToolBar view and virtual photodetectors on
 * pseudo-terminals, then checks which toolbar controls are enabled and which presenter signals
 * fire. The presenter lists serial ports through a callback into PortListing, so each test decides
 * what a search finds, can make the listing throw, and can hold a search inside the listing while
 * it acts. Every presenter signal is recorded as a line of text in m_events, so tests compare the
 * exact order and values sent. init builds a fresh view and presenter for every test; cleanup
 * releases any held listing before destroying them, then fails the test if the application's error
 * hook caught anything.
 */
#include "Application.h"
#include "BoundedSpinBox.h"
#include "StrictTest.h"
#include "TavrinDeviceDetails.h"
#include "ToolBarControls.h"
#include "VirtualPhotodetector.h"
#include "presenters/ToolBarPresenter.h"
#include "usb_ids.h"
#include "views/MainToolBar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace toolbar_controls;

namespace {

// The serial ports the presenter's searches see. Tests change them between
// searches, and can hold a search inside the listing until they let it go.
class PortListing
{
public:
    // Replaces the listed ports with one entry per detector, in the order given, each carrying the
    // photodetector vendor and product ids; an empty list makes the next search find nothing.
    void setDetectors(const QList<const VirtualPhotodetector *> &detectors)
    {
        // The lock is needed because list() reads m_ports from the searching thread while the test
        // thread writes it.
        const std::lock_guard lock(m_mutex);
        m_ports.clear();
        for (const VirtualPhotodetector *detector : detectors)
            m_ports << SerialPortEntry { detector->portName(), TAVRIN_VID, PHOTODETECTOR_PID };
    }

    // Returns to an empty, unfailing, unheld listing with a zero count, so no test inherits what
    // the previous one left.
    void reset()
    {
        const std::lock_guard lock(m_mutex);
        m_ports.clear();
        m_failure.clear();
        m_held = false;
        m_listings = 0;
    }

    // Every listing that starts after this call throws std::runtime_error with the message, until
    // reset clears it.
    void fail(const QString &message)
    {
        const std::lock_guard lock(m_mutex);
        m_failure = message;
    }

    // Must be called before the search reaches the listing; the listing then blocks at its wait
    // until release.
    void hold()
    {
        const std::lock_guard lock(m_mutex);
        m_held = true;
    }

    // Only clears the flag and wakes waiters, so calling it with nothing held changes nothing;
    // cleanup relies on that to call it every time.
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_held = false;
        }
        // Notifies after the lock is dropped, so a woken listing can take the mutex at once.
        m_released.notify_all();
    }

    // Counts listings that have started, including one still blocked, so a test can tell a search
    // has entered the listing.
    int listings() const
    {
        const std::lock_guard lock(m_mutex);
        return m_listings;
    }

    // Takes the ports as they are when the listing starts, then waits while held.
    QList<SerialPortEntry> list()
    {
        // A unique_lock is required because the condition-variable wait unlocks and relocks the
        // mutex.
        std::unique_lock lock(m_mutex);
        // Ports and failure are copied before the wait, so setDetectors or fail called while a
        // search is held affect only the next listing.
        const QList<SerialPortEntry> ports = m_ports;
        const QString failure = m_failure;
        ++m_listings;
        // The wait drops the mutex while blocked, letting the test thread call setDetectors,
        // listings or release; the predicate also absorbs spurious wakeups.
        m_released.wait(lock, [this] { return !m_held; });
        // The failure is thrown only after the hold ends, so a held failing search still stays
        // blocked until released.
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        return ports;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    QList<SerialPortEntry> m_ports;
    QString m_failure;
    bool m_held = false;
    int m_listings = 0;
};

} // namespace

// Receives the list that main's Application error hook fills, because an exception from a search
// reaches that hook rather than any test code.
class TestToolBarPresenter : public StrictTest
{
    Q_OBJECT

public:
    explicit TestToolBarPresenter(QList<ErrorInfo> &hookErrors)
        : m_hookErrors(hookErrors)
    { }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneDetectorConnectsWithoutAClick();
    void detectorsAreListedInDiscoveryOrder();
    void noDetectorLeavesTheBoxEmpty();
    void connectingWithoutAnItemDoesNothing();
    void reflectedBaselineIsSentWhenItChanges_data();
    void reflectedBaselineIsSentWhenItChanges();
    void typedBaselineIsSentWhenConfirmed();
    void reflectingTempCompAndPrecisionSendsNothing();
    void userActionsAreSignalled();
    void choosingTheCurrentPrecisionAgainSendsItAgain();
    void disconnectingWhileMeasuring();
    void connectionError_data();
    void connectionError();
    void zeroingHoldsEveryControl_data();
    void zeroingHoldsEveryControl();
    void failedZeroingWaitsForASearch();
    void searchWhileConnectedKeepsTheConnection();
    void searchWhileZeroingKeepsEverythingOff();
    void searchRunsWhileTheWindowStaysLive();
    void arrangementChangesDuringASearch_data();
    void arrangementChangesDuringASearch();
    void searchAskedForDuringASearchRunsOnceMore();
    void unexpectedSearchErrorReachesTheErrorHook();
    void destroyingWaitsForTheSearch();

private:
    VirtualPhotodetector &addDetector(qint64 serialNumber);
    void makePresenter();
    // Runs one search and waits until its devices are listed.
    bool searched();
    bool connectedToOneDetector();
    void startHeldSearch();

    // Refers to main's list, which outlives this object because main declares it first.
    QList<ErrorInfo> &m_hookErrors;
    // Declared before m_presenter, so it is destroyed after the presenter whose listing callback
    // calls into it.
    PortListing m_ports;
    // Held by unique_ptr so references returned by addDetector stay valid when the vector grows.
    std::vector<std::unique_ptr<VirtualPhotodetector>> m_detectors;
    std::unique_ptr<MainToolBar> m_view;
    // Holds a raw pointer to m_view, which is why cleanup resets it before the view.
    std::unique_ptr<ToolBarPresenter> m_presenter;
    // The presenter's signals in the order of emission, with their values.
    QStringList m_events;
};

void TestToolBarPresenter::initTestCase()
{
    // Test mode keeps QStandardPaths away from the user's real locations.
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("src.presenters.ToolBarPresenter.debug=false"));
    // Only the ports that a test lists may be searched.
    qunsetenv("VELMORA_EXTRA_PORTS");
}

void TestToolBarPresenter::init()
{
    // The base class's own setup runs first.
    StrictTest::init();
    m_events.clear();
    m_hookErrors.clear();
    // The listing is reset before the presenter exists, so no search can see stale ports.
    m_ports.reset();
    makePresenter();
}

void TestToolBarPresenter::cleanup()
{
    // Release comes first: destroying the presenter waits for a running search, so a test that
    // failed with a search held would otherwise hang here.
    m_ports.release();
    m_presenter.reset();
    m_view.reset();
    m_detectors.clear();
    // Any error the hook caught fails the test; tests that expect one clear the list themselves.
    QVERIFY2(m_hookErrors.isEmpty(), qPrintable(m_hookErrors.value(0).text()));
}

void TestToolBarPresenter::makePresenter()
{
    m_view = std::make_unique<MainToolBar>();
    // The callback is the presenter's only source of ports; it may block inside PortListing::list
    // or throw from it.
    m_presenter
        = std::make_unique<ToolBarPresenter>(m_view.get(), [this] { return m_ports.list(); });
    ToolBarPresenter *presenter = m_presenter.get();
    // Each connection turns one signal into a line, e.g. baseline_signal(-150) becomes "baseline
    // -150" and run_signal(true) becomes "run true".
    const auto record = [this](const QString &event) { m_events << event; };
    connect(presenter, &ToolBarPresenter::baseline_signal, this,
        [record](int value) { record(QStringLiteral("baseline %1").arg(value)); });
    connect(presenter, &ToolBarPresenter::connect_signal, this,
        [record](const QString &port) { record("connect " + port); });
    connect(
        presenter, &ToolBarPresenter::disconnect_signal, this, [record] { record("disconnect"); });
    connect(presenter, &ToolBarPresenter::precision_signal, this,
        [record](int level) { record(QStringLiteral("precision %1").arg(level)); });
    connect(presenter, &ToolBarPresenter::run_signal, this,
        [record](bool run) { record(run ? "run true" : "run false"); });
    connect(presenter, &ToolBarPresenter::temp_comp_signal, this,
        [record](bool on) { record(on ? "temp comp true" : "temp comp false"); });
    connect(presenter, &ToolBarPresenter::zero_signal, this, [record] { record("zero"); });
}

VirtualPhotodetector &TestToolBarPresenter::addDetector(qint64 serialNumber)
{
    VirtualPhotodetector::Identity identity;
    identity.serialNumber = serialNumber;
    m_detectors.push_back(std::make_unique<VirtualPhotodetector>(identity));
    // qFatal aborts the whole run, since no test can work without a pseudo-terminal.
    if (!m_detectors.back()->isValid())
        qFatal("no pseudo-terminal for the virtual photodetector");
    return *m_detectors.back();
}

bool TestToolBarPresenter::searched()
{
    // The spy is made before findDevices so that a search finishing quickly is not missed.
    QSignalSpy finished(m_presenter.get(), &ToolBarPresenter::search_finished);
    m_presenter->findDevices();
    // Succeeds only if exactly one search_finished arrives within 10 s and no search is still
    // reported, so an unwanted repeat search fails it.
    return finished.wait(10000) && finished.size() == 1 && !m_presenter->isSearching();
}

bool TestToolBarPresenter::connectedToOneDetector()
{
    // Succeeds only if the one detector found (serial 1042) was connected automatically, with no
    // click.
    m_ports.setDetectors({ &addDetector(1042) });
    if (!searched() || !m_view->connect_action->isChecked())
        return false;
    // Drops the connect event so callers compare only the events of their own steps.
    m_events.clear();
    return true;
}

// Starts a search that stays inside the port listing until the test releases it.
void TestToolBarPresenter::startHeldSearch()
{
    // Holding before findDevices guarantees the search cannot pass the listing before the test
    // acts.
    m_ports.hold();
    const int before = m_ports.listings();
    m_presenter->findDevices();
    // A count one above the previous shows the search is now blocked inside list(); the QTRY macro
    // keeps the event loop turning for up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_ports.listings(), before + 1, 10000);
}

void TestToolBarPresenter::oneDetectorConnectsWithoutAClick()
{
    const VirtualPhotodetector &detector = addDetector(1042);
    m_ports.setDetectors({ &detector });

    QVERIFY(searched());

    QCOMPARE(m_view->address_box->count(), 1);
    // Items read as the model, a dash, the serial number, then the port in brackets.
    QCOMPARE(m_view->address_box->itemText(0),
        QStringLiteral("SIPM-A1-1042 (%1)").arg(detector.portName()));
    // The item data carries the full details the search read from the detector, compared field by
    // field.
    QCOMPARE(m_view->address_box->itemData(0).value<TavrinDeviceDetails>(),
        TavrinDeviceDetails(detector.portName(), "SIPM-A1", 1042, Version::parse("1.2.0")));
    QVERIFY(m_view->connect_action->isChecked());
    // A single detector makes the presenter emit connect for its port with no user action.
    QCOMPARE(m_events, QStringList({ "connect " + detector.portName() }));
    QCOMPARE(enabled(*m_view), CONNECTED);
}

void TestToolBarPresenter::detectorsAreListedInDiscoveryOrder()
{
    const VirtualPhotodetector &first = addDetector(7);
    const VirtualPhotodetector &second = addDetector(3001);
    // Listed against the order of their names, which must not be sorted back.
    m_ports.setDetectors({ &second, &first });
    QSignalSpy finished(m_presenter.get(), &ToolBarPresenter::search_finished);

    // Starting the search from the toolbar's action rather than from findDevices, as a click
    // would.
    m_view->search_action->trigger();

    QVERIFY(finished.wait(10000));

    QCOMPARE(m_view->address_box->count(), 2);
    QCOMPARE(m_view->address_box->itemText(0),
        QStringLiteral("SIPM-A1-3001 (%1)").arg(second.portName()));
    QCOMPARE(
        m_view->address_box->itemText(1), QStringLiteral("SIPM-A1-7 (%1)").arg(first.portName()));
    // With two detectors the first is selected but nothing connects, so no signal is sent.
    QCOMPARE(m_view->address_box->currentIndex(), 0);
    QVERIFY(!m_view->connect_action->isChecked());
    QCOMPARE(m_events, QStringList());
    QCOMPARE(enabled(*m_view), LISTED);
}

void TestToolBarPresenter::noDetectorLeavesTheBoxEmpty()
{
    m_ports.setDetectors({ &addDetector(7), &addDetector(8) });
    QVERIFY(searched());
    // The second search finds nothing, so the two earlier items must be removed.
    m_ports.setDetectors({});

    QVERIFY(searched());

    QCOMPARE(m_view->address_box->count(), 0);
    QCOMPARE(enabled(*m_view), NONE_LISTED);
    QVERIFY(!m_view->connect_action->isChecked());
    QCOMPARE(m_events, QStringList());
    // No top-level window may have been shown for the empty result.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(windows.cbegin(), windows.cend(),
        [](const QWidget *window) { return window->isVisible(); }));
}

void TestToolBarPresenter::connectingWithoutAnItemDoesNothing()
{
    // With an empty address box the call sends nothing and leaves the controls as they were.
    m_presenter->connectToPd();

    QCOMPARE(m_events, QStringList());
    QCOMPARE(enabled(*m_view), LISTED);
}

// Each row shows one value, then reports another; the box clamps to -10000..10000 and sends only
// when its value actually changes, e.g. shown 0, reported 10500 gives 10000 and sends it, while
// shown 10000, reported 12000 clamps back to 10000 and sends nothing.
void TestToolBarPresenter::reflectedBaselineIsSentWhenItChanges_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("different") << 0 << -150 << -150 << QStringList({ "baseline -150" });
    QTest::newRow("equal") << 40 << 40 << 40 << QStringList();
    QTest::newRow("above the range") << 0 << 10500 << 10000 << QStringList({ "baseline 10000" });
    QTest::newRow("below the range") << 0 << -99999 << -10000 << QStringList({ "baseline -10000" });
    QTest::newRow("above the range, bound shown") << 10000 << 12000 << 10000 << QStringList();
}

void TestToolBarPresenter::reflectedBaselineIsSentWhenItChanges()
{
    QFETCH(int, shown);
    QFETCH(int, reported);
    QFETCH(int, expected);
    QFETCH(QStringList, sent);
    QVERIFY(connectedToOneDetector());
    // Setting the starting value may itself emit, so the events are cleared before the step under
    // test.
    m_presenter->setBaseline(shown);
    m_events.clear();

    m_presenter->setBaseline(reported);

    QCOMPARE(m_view->baseline_spinbox->value(), expected);
    QCOMPARE(m_events, sent);
}

void TestToolBarPresenter::typedBaselineIsSentWhenConfirmed()
{
    QVERIFY(connectedToOneDetector());
    BoundedSpinBox *box = m_view->baseline_spinbox;
    // Selecting all makes the typed text replace the current value instead of being inserted into
    // it.
    box->selectAll();

    QTest::keyClicks(box, QStringLiteral("-250"));
    // Typing alone sends nothing; only the Enter key confirms the value.
    QCOMPARE(m_events, QStringList());
    QTest::keyClick(box, Qt::Key_Enter);

    QCOMPARE(m_events, QStringList({ "baseline -250" }));
}

void TestToolBarPresenter::reflectingTempCompAndPrecisionSendsNothing()
{
    QVERIFY(connectedToOneDetector());

    // Values coming from the device only update the controls; no temp comp or precision signal
    // goes back.
    for (const bool on : { true, false, true }) {
        m_presenter->setTempComp(on);
        QCOMPARE(m_view->temp_comp_action->isChecked(), on);
    }
    for (const int level : { 1, 2, 3 }) {
        m_presenter->setPrecision(level);
        QCOMPARE(m_view->precision_box->currentData().toInt(), level);
    }
    // Level 7 matches no item, so the box shows no selection (index -1) rather than a wrong level.
    m_presenter->setPrecision(7);
    QCOMPARE(m_view->precision_box->currentIndex(), -1);

    QCOMPARE(m_events, QStringList());
}

void TestToolBarPresenter::userActionsAreSignalled()
{
    QVERIFY(connectedToOneDetector());

    // Each trigger toggles the checkable action and emits its new state, so the pairs alternate
    // true and false.
    m_view->run_action->trigger();
    m_view->temp_comp_action->trigger();
    m_view->run_action->trigger();
    m_view->temp_comp_action->trigger();

    QCOMPARE(
        m_events, QStringList({ "run true", "temp comp true", "run false", "temp comp false" }));
}

// A choice made in the popup is sent even when it equals the current level: after setPrecision(2),
// picking index 1 twice sends level 2 twice, and index 2 then sends level 1.
void TestToolBarPresenter::choosingTheCurrentPrecisionAgainSendsItAgain()
{
    QVERIFY(connectedToOneDetector());
    m_presenter->setPrecision(2);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QComboBox *box = m_view->precision_box;
    const auto choose = [box](int index) {
        // The offscreen platform warns when the popup grabs the keyboard; ignoreMessage marks that
        // warning as expected.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QTest::ignoreMessage(
                QtWarningMsg, "This plugin does not support grabbing the keyboard");
        box->showPopup();
        QAbstractItemView *list = box->view();
        // The popup opens asynchronously, so the test waits until its list is visible before
        // choosing.
        QTRY_VERIFY(list->isVisible());
        list->setCurrentIndex(box->model()->index(index, 0));
        // Return in the list accepts the current item and closes the popup, as a user's choice
        // would.
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
    };

    choose(1);
    choose(1);
    choose(2);

    QCOMPARE(m_events, QStringList({ "precision 2", "precision 2", "precision 1" }));
}

void TestToolBarPresenter::disconnectingWhileMeasuring()
{
    QVERIFY(connectedToOneDetector());
    m_view->run_action->trigger();

    m_view->connect_action->trigger();

    // Disconnecting while running sends only disconnect: the run action is unchecked without a
    // "run false".
    QCOMPARE(m_events, QStringList({ "run true", "disconnect" }));
    QVERIFY(!m_view->run_action->isChecked());
    QVERIFY(!m_view->connect_action->isChecked());
    // The detector stays listed, so the controls return to the listed state.
    QCOMPARE(m_view->address_box->count(), 1);
    QCOMPARE(enabled(*m_view), LISTED);
}

void TestToolBarPresenter::connectionError_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("measuring");
    QTest::addColumn<QStringList>("sent");

    // connectionError emits disconnect only when connected, and clears the run action without
    // sending "run false".
    QTest::newRow("connected") << true << false << QStringList({ "disconnect" });
    QTest::newRow("measuring") << true << true << QStringList({ "disconnect" });
    QTest::newRow("not connected") << false << false << QStringList();
}

void TestToolBarPresenter::connectionError()
{
    QFETCH(bool, connected);
    QFETCH(bool, measuring);
    QFETCH(QStringList, sent);
    if (connected)
        QVERIFY(connectedToOneDetector());
    if (measuring)
        m_view->run_action->trigger();
    // Clears the connect and run events so only what connectionError sends is compared.
    m_events.clear();

    m_presenter->connectionError();

    QCOMPARE(m_events, sent);
    QVERIFY(!m_view->run_action->isChecked());
    QVERIFY(!m_view->connect_action->isChecked());
    QCOMPARE(enabled(*m_view), LISTED);
}

void TestToolBarPresenter::zeroingHoldsEveryControl_data()
{
    QTest::addColumn<bool>("measuring");

    QTest::newRow("idle") << false;
    QTest::newRow("measuring") << true;
}

void TestToolBarPresenter::zeroingHoldsEveryControl()
{
    QFETCH(bool, measuring);
    QVERIFY(connectedToOneDetector());
    if (measuring)
        m_view->run_action->trigger();
    m_events.clear();

    // Starting zeroing sends zero and disables every control, while the run and connect actions
    // keep their checked state.
    m_view->auto_baseline_action->trigger();

    QCOMPARE(m_events, QStringList({ "zero" }));
    QCOMPARE(enabled(*m_view), QStringList());
    QCOMPARE(m_view->run_action->isChecked(), measuring);
    QVERIFY(m_view->connect_action->isChecked());

    // Ending zeroing shows and sends the new baseline, then re-enables the connected controls.
    m_presenter->finishZeroing(-321);

    QCOMPARE(m_view->baseline_spinbox->value(), -321);
    QCOMPARE(m_events, QStringList({ "zero", "baseline -321" }));
    QCOMPARE(enabled(*m_view), CONNECTED);
    QCOMPARE(m_view->run_action->isChecked(), measuring);
}

void TestToolBarPresenter::failedZeroingWaitsForASearch()
{
    QVERIFY(connectedToOneDetector());
    const QString port = m_detectors.front()->portName();
    m_view->auto_baseline_action->trigger();

    // A connection error during zeroing disconnects and leaves nothing enabled, even though the
    // port is still listed.
    m_presenter->connectionError();

    QCOMPARE(m_events, QStringList({ "zero", "disconnect" }));
    QCOMPARE(enabled(*m_view), NONE_LISTED);
    QVERIFY(!m_view->connect_action->isChecked());
    QVERIFY(!m_view->run_action->isChecked());

    m_ports.setDetectors({});
    // An empty search keeps the controls off.
    QVERIFY(searched());
    QCOMPARE(enabled(*m_view), NONE_LISTED);

    m_ports.setDetectors({ m_detectors.front().get() });
    // Once a search finds the detector again it connects automatically, sending connect for the
    // same port.
    QVERIFY(searched());
    QVERIFY(m_view->connect_action->isEnabled());
    QCOMPARE(m_events, QStringList({ "zero", "disconnect", "connect " + port }));
}

void TestToolBarPresenter::searchWhileConnectedKeepsTheConnection()
{
    QVERIFY(connectedToOneDetector());
    const QString connectedItem = m_view->address_box->itemText(0);

    // A search while connected sends nothing and keeps the connected item in place.
    QVERIFY(searched());

    QCOMPARE(m_events, QStringList());
    QVERIFY(m_view->connect_action->isChecked());
    QCOMPARE(m_view->address_box->itemText(0), connectedItem);
    QCOMPARE(enabled(*m_view), CONNECTED);

    m_ports.setDetectors({});
    QVERIFY(searched());
    QCOMPARE(m_events, QStringList());
    QVERIFY(m_view->connect_action->isChecked());
    QCOMPARE(m_view->address_box->count(), 0);
    // With its port gone the connection is kept; every connected control except the first in
    // CONNECTED stays enabled.
    QCOMPARE(enabled(*m_view), CONNECTED.mid(1));

    m_ports.setDetectors({ m_detectors.front().get() });
    QVERIFY(searched());
    QCOMPARE(m_events, QStringList());
    // Finding the port again restores all connected controls without sending a new connect.
    QCOMPARE(enabled(*m_view), CONNECTED);
}

void TestToolBarPresenter::searchWhileZeroingKeepsEverythingOff()
{
    QVERIFY(connectedToOneDetector());
    // The connected detector plus a new one (serial 55) are listed, so the search adds a second
    // item.
    m_ports.setDetectors({ m_detectors.front().get(), &addDetector(55) });
    m_view->auto_baseline_action->trigger();

    QVERIFY(searched());

    QCOMPARE(m_view->address_box->count(), 2);
    // The new items appear, but zeroing keeps every control off.
    QCOMPARE(enabled(*m_view), QStringList());
    QVERIFY(m_view->connect_action->isChecked());

    m_presenter->finishZeroing(0);
    QCOMPARE(enabled(*m_view), CONNECTED);
    // finishZeroing(0) sends no baseline here, unlike finishZeroing(-321) earlier.
    QCOMPARE(m_events, QStringList({ "zero" }));
}

void TestToolBarPresenter::searchRunsWhileTheWindowStaysLive()
{
    m_ports.setDetectors({ &addDetector(7), &addDetector(8) });
    QSignalSpy finished(m_presenter.get(), &ToolBarPresenter::search_finished);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));

    startHeldSearch();

    QVERIFY(m_presenter->isSearching());
    // While the search is held only the address box stays enabled.
    QCOMPARE(enabled(*m_view), QStringList({ "address_box" }));
    bool timerRan = false;
    // A zero-delay timer fires only if the event loop keeps running while the listing is blocked
    // on another thread.
    QTimer::singleShot(0, this, [&timerRan] { timerRan = true; });
    QTRY_VERIFY_WITH_TIMEOUT(timerRan, 10000);
    QVERIFY(m_view->grab().width() > 0);
    QCOMPARE(finished.size(), 0);
    // Results reach the box only when the search finishes.
    QCOMPARE(m_view->address_box->count(), 0);

    m_ports.release();

    QVERIFY(finished.wait(10000));
    QCOMPARE(m_view->address_box->count(), 2);
    QCOMPARE(enabled(*m_view), LISTED);
}

// Each row decides whether zeroing starts, what happens to the presenter while its search is held,
// how many detectors the search finds, and the controls and signals expected at the end.
void TestToolBarPresenter::arrangementChangesDuringASearch_data()
{
    QTest::addColumn<bool>("zeroing");
    QTest::addColumn<std::function<void(ToolBarPresenter &)>>("change");
    QTest::addColumn<int>("found");
    QTest::addColumn<QStringList>("enabledAfter");
    QTest::addColumn<QStringList>("sent");

    using Change = std::function<void(ToolBarPresenter &)>;
    const Change nothing = [](ToolBarPresenter &) {};
    const Change error = [](ToolBarPresenter &presenter) { presenter.connectionError(); };
    const Change zeroed = [](ToolBarPresenter &presenter) { presenter.finishZeroing(12); };

    QTest::newRow("connection lost, two found")
        << false << error << 2 << LISTED << QStringList({ "disconnect" });
    QTest::newRow("connection lost, none found")
        << false << error << 0 << NONE_LISTED << QStringList({ "disconnect" });
    // Zeroing that ends during the search sends its baseline and leaves the connection in place.
    QTest::newRow("zeroing ends, two found")
        << true << zeroed << 2 << CONNECTED << QStringList({ "zero", "baseline 12" });
    QTest::newRow("zeroing ends, none found")
        << true << zeroed << 0 << CONNECTED.mid(1) << QStringList({ "zero", "baseline 12" });
    // Zeroing still running when the search ends keeps every control off.
    QTest::newRow("zeroing goes on")
        << true << nothing << 2 << QStringList() << QStringList({ "zero" });
    QTest::newRow("zeroing fails")
        << true << error << 2 << LISTED << QStringList({ "zero", "disconnect" });
}

void TestToolBarPresenter::arrangementChangesDuringASearch()
{
    QFETCH(bool, zeroing);
    QFETCH(std::function<void(ToolBarPresenter &)>, change);
    QFETCH(int, found);
    QFETCH(QStringList, enabledAfter);
    QFETCH(QStringList, sent);
    QVERIFY(connectedToOneDetector());
    if (zeroing)
        m_view->auto_baseline_action->trigger();
    QList<const VirtualPhotodetector *> detectors;
    for (int index = 0; index < found; ++index)
        detectors << &addDetector(100 + index);
    m_ports.setDetectors(detectors);
    QSignalSpy finished(m_presenter.get(), &ToolBarPresenter::search_finished);
    startHeldSearch();

    // The change arrives while the search is blocked inside the listing.
    change(*m_presenter);

    // Whatever the change, searching and connecting stay disabled until the search ends.
    QVERIFY(!m_view->search_action->isEnabled());
    QVERIFY(!m_view->connect_action->isEnabled());
    m_ports.release();
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_view->address_box->count(), found);
    QCOMPARE(enabled(*m_view), enabledAfter);
    QCOMPARE(m_events, sent);
}

void TestToolBarPresenter::searchAskedForDuringASearchRunsOnceMore()
{
    const VirtualPhotodetector &first = addDetector(7);
    const VirtualPhotodetector &second = addDetector(8);
    m_ports.setDetectors({ &first });
    QSignalSpy finished(m_presenter.get(), &ToolBarPresenter::search_finished);
    startHeldSearch();

    // Requests made during a running search start no listing of their own, so the count stays 1.
    m_presenter->findDevices();
    m_presenter->findDevices();
    QCOMPARE(m_ports.listings(), 1);
    // Changed after the first listing copied its ports, so only the repeated search sees both
    // detectors.
    m_ports.setDetectors({ &first, &second });
    m_ports.release();

    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);
    // Both requests collapse into one more listing, and only a single search_finished is emitted
    // for the whole run.
    QCOMPARE(m_ports.listings(), 2);
    QVERIFY(!m_presenter->isSearching());
    // The first search found one detector, but only the newer list is shown, so
    // nothing connected.
    QCOMPARE(m_view->address_box->count(), 2);
    QCOMPARE(m_events, QStringList());
    QCOMPARE(enabled(*m_view), LISTED);
}

void TestToolBarPresenter::unexpectedSearchErrorReachesTheErrorHook()
{
    m_ports.setDetectors({ &addDetector(7), &addDetector(8) });
    QVERIFY(searched());
    m_ports.fail("port listing broke");
    QSignalSpy finished(m_presenter.get(), &ToolBarPresenter::search_finished);
    // The listing captures the failure when it starts, so the failure must be set before
    // startHeldSearch.
    startHeldSearch();
    m_ports.release();

    // The error reaches the hook asynchronously, so the test waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(m_hookErrors.size(), 1, 10000);
    QCOMPARE(finished.size(), 1);

    QCOMPARE(m_hookErrors.front().message(), "port listing broke");
    QVERIFY(!m_presenter->isSearching());
    // A failed search keeps the two items found by the previous one.
    QCOMPARE(m_view->address_box->count(), 2);
    QCOMPARE(enabled(*m_view), LISTED);
    // Clears the expected error so cleanup's check passes.
    m_hookErrors.clear();
}

void TestToolBarPresenter::destroyingWaitsForTheSearch()
{
    VirtualPhotodetector &detector = addDetector(7);
    m_ports.setDetectors({ &detector });
    startHeldSearch();
    m_ports.release();

    // Destroying the presenter waits for the released search to finish talking to the detector.
    m_presenter.reset();

    // These three queries show the search reached the detector before the presenter was gone.
    QCOMPARE(detector.commandsReceived(), QStringList({ "<device?>", "<serial?>", "<firmware?>" }));
    // Any result queued by the search is delivered now, but the box must stay empty.
    QCoreApplication::processEvents();
    QCOMPARE(m_view->address_box->count(), 0);
    QCOMPARE(enabled(*m_view), LISTED);
}

int main(int argc, char **argv)
{
    QList<ErrorInfo> hookErrors;
    // The error hook collects every reported error into hookErrors, which the test checks after
    // each run.
    Application app(argc, argv, [&hookErrors](const ErrorInfo &error) { hookErrors << error; });
    // A fixed 96 DPI keeps widget sizes independent of the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestToolBarPresenter test(hookErrors);
    // Lets QFINDTESTDATA resolve paths relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toolbarpresenter.moc"
