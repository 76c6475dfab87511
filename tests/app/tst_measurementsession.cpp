#include "SiPM.h"
#include "StrictTest.h"
#include "TavrinDeviceDetails.h"
#include "VirtualPhotodetector.h"
#include "measurement/MeasurementSession.h"
#include "measurement/RecordingEvent.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

struct Event
{
    QString text;
    Stamp time;
};

// What the session handed over, in the order it came, as an output taking it in
// another thread sees it.
using Item = std::variant<Reading, Event>;

Clock::time_point timeOf(const Item &item)
{
    return std::visit([](const auto &value) { return value.time.monotonic; }, item);
}

qint64 msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

class TestMeasurementSession : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readingsKeepTheTimeOfTheirReplyWhileTheirReceiverIsHeld();
    void eventsStandAmongTheReadingsWhereTheyHappened();
    void settingsEventsNameTheDetectorAndItsSettings();
    void aDetectorSilentForAWhileIsBackWithTheGapFromItsLastReading();
    void theFollowedPortIsTheOnlyOneAsked();

private:
    void makeSession(VirtualPhotodetector &device, double timeout_s = 1.0);
    std::vector<Reading> readings() const;

    QThreadPool m_pool;
    std::unique_ptr<VirtualPhotodetector> m_device;
    std::unique_ptr<MeasurementSession> m_session;
    std::vector<Item> m_items;
};

void TestMeasurementSession::init()
{
    StrictTest::init();
    m_device = std::make_unique<VirtualPhotodetector>();
    QVERIFY(m_device->isValid());
    m_items.clear();
}

void TestMeasurementSession::cleanup()
{
    if (m_session)
        m_session->stop();
    QVERIFY(m_pool.waitForDone(30000));
    QCoreApplication::sendPostedEvents();
    m_session.reset();
    m_device.reset();
    qunsetenv("VELMORA_EXTRA_PORTS");
}

void TestMeasurementSession::makeSession(VirtualPhotodetector &device, double timeout_s)
{
    m_session = std::make_unique<MeasurementSession>(&m_pool);
    const auto sipm = std::make_shared<SiPM>(device.portName(), 115200, timeout_s, timeout_s);
    const TavrinDeviceDetails identity(device.portName(), QStringLiteral("SIPM-A1"), 1042,
        Version::parse(QStringLiteral("1.2.0")));
    m_session->setDetector(sipm, identity, { 150, true, 2 });
    // Queued, as the console takes them: they wait while this thread is busy.
    connect(
        m_session.get(), &MeasurementSession::reading, this,
        [this](const Reading &reading) { m_items.emplace_back(reading); }, Qt::QueuedConnection);
    connect(
        m_session.get(), &MeasurementSession::event, this,
        [this](const QString &text, const Stamp &time) {
            m_items.emplace_back(Event { text, time });
        },
        Qt::QueuedConnection);
}

std::vector<Reading> TestMeasurementSession::readings() const
{
    std::vector<Reading> found;
    for (const Item &item : m_items) {
        if (const auto *reading = std::get_if<Reading>(&item))
            found.push_back(*reading);
    }
    return found;
}

// The time of a reading is taken where its reply arrived, not where it is handed on: a
// receiver held up for a while gets readings whose times are those of the replies,
// spread over the hold, not bunched at its end.
void TestMeasurementSession::readingsKeepTheTimeOfTheirReplyWhileTheirReceiverIsHeld()
{
    makeSession(*m_device);
    m_session->start();
    QTRY_VERIFY_WITH_TIMEOUT(readings().size() >= 20, 20000);

    const auto heldFrom = Clock::now();
    std::this_thread::sleep_for(600ms);
    const auto heldUntil = Clock::now();
    QTRY_VERIFY_WITH_TIMEOUT(readings().size() >= 20 + 50, 20000);
    m_session->stop();
    QVERIFY(m_pool.waitForDone(20000));
    QCoreApplication::sendPostedEvents();

    const std::vector<Reading> got = readings();
    const std::vector<Clock::time_point> replies = m_device->readRepliesSent();
    QCOMPARE(replies.size(), got.size());
    std::vector<qint64> duringHold;
    for (std::size_t i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].seq, qint64(i + 1));
        const qint64 late = msBetween(replies[i], got[i].time.monotonic);
        QVERIFY2(late >= 0 && late < 1000, qPrintable(QString::number(late)));
        if (i > 0)
            QVERIFY(got[i - 1].time.monotonic < got[i].time.monotonic);
        QVERIFY(got[i].time.wall_ms >= (i > 0 ? got[i - 1].time.wall_ms : 0));
        if (got[i].time.monotonic > heldFrom && got[i].time.monotonic < heldUntil)
            duringHold.push_back(msBetween(heldFrom, got[i].time.monotonic));
    }
    // The detector kept answering while this thread was held, and the readings say when.
    QVERIFY2(duringHold.size() >= 5, qPrintable(QString::number(duringHold.size())));
    QVERIFY(duringHold.back() - duringHold.front() >= 300);
}

// A setting written and a text handed in while measuring come between the readings
// around the moment they happened, and the times of everything handed over never go back.
void TestMeasurementSession::eventsStandAmongTheReadingsWhereTheyHappened()
{
    makeSession(*m_device);
    m_session->start();
    QTRY_VERIFY_WITH_TIMEOUT(readings().size() >= 5, 20000);
    QVERIFY(m_session->setPrecision(3));
    m_session->addEvent(RecordingEvent::marker(1, QStringLiteral("lamp off")));
    QTRY_VERIFY_WITH_TIMEOUT(readings().size() >= 15, 20000);
    m_session->stop();
    // Handed in after the last cycle: told after the last reading.
    m_session->addEvent(QStringLiteral("late"));
    QVERIFY(m_pool.waitForDone(20000));
    // The task's end, then what the session told at it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();

    QStringList events;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            QVERIFY(timeOf(m_items[i - 1]) <= timeOf(m_items[i]));
        if (const auto *event = std::get_if<Event>(&m_items[i]))
            events << event->text;
    }
    QCOMPARE(events, QStringList({ "precision 3", "marker 1: lamp off", "late" }));
    QVERIFY(std::holds_alternative<Reading>(m_items.front()));
    QCOMPARE(std::get<Event>(m_items.back()).text, QStringLiteral("late"));
    QCOMPARE(m_device->precision(), 3);
    QCOMPARE(m_session->settings().precision, 3);
    // Every reading says which baseline the detector took off it.
    for (const Reading &reading : readings())
        QCOMPARE(reading.baseline, std::optional<int>(150));
}

void TestMeasurementSession::settingsEventsNameTheDetectorAndItsSettings()
{
    makeSession(*m_device);
    QCOMPARE(m_session->settingsEvents(),
        QStringList({ "detector SIPM-A1-1042 (firmware 1.2.0)", "precision 2", "baseline 150",
            "temperature compensation on" }));
    m_session->setDetector({});
    QVERIFY(m_session->settingsEvents().isEmpty());
}

// The gap of a re-plug runs from the detector's last reading to its first one back,
// not from when the loss was noticed, which comes a few silent readings later.
void TestMeasurementSession::aDetectorSilentForAWhileIsBackWithTheGapFromItsLastReading()
{
    makeSession(*m_device);
    m_session->setFollowedPort(m_device->portName());
    m_session->setReconnect(true);
    m_session->setReconnectTimeout(60s);
    QSignalSpy lost(m_session.get(), &MeasurementSession::detector_lost);
    QSignalSpy back(m_session.get(), &MeasurementSession::detector_back);
    m_session->start();
    QTRY_VERIFY_WITH_TIMEOUT(readings().size() >= 5, 20000);
    m_device->fallSilentAfter(0);
    QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), 30000);
    const std::size_t before = readings().size();
    QTest::qWait(2000);
    m_device->setFault(VirtualPhotodetector::Fault::None);
    QTRY_VERIFY_WITH_TIMEOUT(readings().size() >= before + 3, 60000);
    QCOMPARE(back.size(), 1);

    const std::vector<Reading> got = readings();
    const Reading &last = got[before - 1];
    const Reading &first = got[before];
    QCOMPARE(first.seq, last.seq + 1);
    const qint64 gap = msBetween(last.time.monotonic, first.time.monotonic);
    QCOMPARE(back.first().first().toLongLong(), gap);
    QStringList events;
    for (const Item &item : m_items) {
        if (const auto *event = std::get_if<Event>(&item))
            events << event->text;
    }
    // The settings given back are rows too, before the first reading back.
    QCOMPARE(events,
        QStringList({ RecordingEvent::detectorLost(), RecordingEvent::baseline(150),
            RecordingEvent::tempCompensation(true), RecordingEvent::precision(2),
            RecordingEvent::reconnected(std::chrono::milliseconds(gap)) }));
    // Three silent readings of a second each, and the two seconds after the loss was noticed.
    QVERIFY2(gap >= 5000, qPrintable(QString::number(gap)));
}

// A detector named by its port is looked for there only: a twin with the same identity
// on another port, even one the search is told to ask, is neither asked nor taken.
void TestMeasurementSession::theFollowedPortIsTheOnlyOneAsked()
{
    VirtualPhotodetector twin;
    QVERIFY(twin.isValid());
    qputenv("VELMORA_EXTRA_PORTS", twin.portName().toUtf8());
    makeSession(*m_device);
    m_session->setFollowedPort(m_device->portName());
    m_session->setReconnect(true);
    m_session->setReconnectTimeout(3s);
    QSignalSpy gaveUp(m_session.get(), &MeasurementSession::gave_up);
    QSignalSpy stopped(m_session.get(), &MeasurementSession::stopped);
    m_session->start();
    QTRY_VERIFY_WITH_TIMEOUT(readings().size() >= 3, 20000);
    m_device->vanishAfter(0);
    QTRY_VERIFY_WITH_TIMEOUT(!gaveUp.isEmpty(), 60000);
    QVERIFY2(gaveUp.first().first().toString().contains(QLatin1String("did not come back within")),
        qPrintable(gaveUp.first().first().toString()));
    QCOMPARE(stopped.size(), 1);
    QVERIFY(!m_session->isRunning());
    QVERIFY(twin.commandsReceived().isEmpty());
}

QTEST_GUILESS_MAIN(TestMeasurementSession)
#include "tst_measurementsession.moc"
