/*
 * Tests DetectorFollower, which keeps searching the ports from a lister for a detector with the
 * wanted product id and serial number. It emits found when one matches, gives up after a time
 * limit, or stops quietly. Virtual photodetectors stand on the listed ports and record each
 * command they receive, so the tests can count searches at three identity questions each. The last
 * test runs a PdControlThread measurement on a thread pool, makes the device misbehave, and checks
 * which MeasurementEnd the task reports.
 */
#include "ListedPorts.h"
#include "StrictTest.h"

#include "SiPM.h"
#include "VirtualPhotodetector.h"
#include "measurement/DetectorFollower.h"
#include "measurement/PdControlThread.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

using Misbehaviour = std::function<void(VirtualPhotodetector &)>;
// Registers the lambda type so it can be a column of test data.
Q_DECLARE_METATYPE(Misbehaviour)

namespace {

// Builds a new virtual detector that reports the given product id and serial number.
std::unique_ptr<VirtualPhotodetector> detector(const QString &productId, qint64 serialNumber)
{
    VirtualPhotodetector::Identity identity;
    identity.productId = productId;
    identity.serialNumber = serialNumber;
    return std::make_unique<VirtualPhotodetector>(identity);
}

// The detector as the search named it when it was first connected, at a port it no
// longer has.
TavrinDeviceDetails wanted()
{
    // This address is never listed, so a match has to come from the product id and serial number
    // alone.
    return { QStringLiteral("/dev/gone"), QStringLiteral("SIPM-A1"), 1042 };
}

} // namespace

class TestDetectorFollower : public StrictTest
{
    Q_OBJECT

private slots:
    void takesOnlyTheSameDetectorOnItsNewPort();
    void findsTheDetectorWhenItComesLater();
    void givesUpWhenTheTimeRunsOut();
    void stopEndsTheFollowingWithoutASignal();
    void measurementsEndingWith_data();
    void measurementsEndingWith();
};

void TestDetectorFollower::takesOnlyTheSameDetectorOnItsNewPort()
{
    // The three detectors differ from the wanted one in serial, in product, or not at all.
    const auto otherSerial = detector(QStringLiteral("SIPM-A1"), 2002);
    const auto otherProduct = detector(QStringLiteral("SIPM-B1"), 1042);
    const auto same = detector(QStringLiteral("SIPM-A1"), 1042);
    QVERIFY(otherSerial->isValid() && otherProduct->isValid() && same->isValid());
    const ListedPorts ports(
        { otherSerial->portName(), otherProduct->portName(), same->portName() });

    DetectorFollower follower(ports.lister());
    QSignalSpy found(&follower, &DetectorFollower::found);
    follower.follow(wanted(), 60s);
    QVERIFY(follower.isFollowing());
    QVERIFY(found.wait(30000));

    const auto device = found.first().first().value<TavrinDeviceDetails>();
    QCOMPARE(device.address(), same->portName());
    QCOMPARE(device.product_id(), QStringLiteral("SIPM-A1"));
    QCOMPARE(device.serial_no(), 1042);
    // Following ends as soon as the match is reported.
    QVERIFY(!follower.isFollowing());
    // Asked who they are, and nothing else.
    const QStringList questions { "<device?>", "<serial?>", "<firmware?>" };
    // Each detector was asked the three identity questions once, so a single search covered all
    // the ports and nothing followed it.
    QCOMPARE(otherSerial->commandsReceived(), questions);
    QCOMPARE(otherProduct->commandsReceived(), questions);
    QCOMPARE(same->commandsReceived(), questions);
}

void TestDetectorFollower::findsTheDetectorWhenItComesLater()
{
    const auto other = detector(QStringLiteral("SIPM-A1"), 2002);
    QVERIFY(other->isValid());
    ListedPorts ports({ other->portName() });
    DetectorFollower follower(ports.lister());
    QSignalSpy found(&follower, &DetectorFollower::found);
    QSignalSpy gaveUp(&follower, &DetectorFollower::gave_up);
    follower.follow(wanted(), 60s);
    // A few searches find only the other one.
    QTRY_VERIFY_WITH_TIMEOUT(other->commandsReceived().size() >= 6, 30000);
    QVERIFY(found.isEmpty());

    const auto same = detector(QStringLiteral("SIPM-A1"), 1042);
    QVERIFY(same->isValid());
    // Later searches read the lister afresh, so the new port is seen without calling follow again.
    ports.set({ other->portName(), same->portName() });
    QVERIFY(found.wait(30000));
    QCOMPARE(found.first().first().value<TavrinDeviceDetails>().address(), same->portName());
    QVERIFY(gaveUp.isEmpty());
}

void TestDetectorFollower::givesUpWhenTheTimeRunsOut()
{
    const auto other = detector(QStringLiteral("SIPM-A1"), 2002);
    QVERIFY(other->isValid());
    const ListedPorts ports({ other->portName() });
    DetectorFollower follower(ports.lister());
    QSignalSpy found(&follower, &DetectorFollower::found);
    QSignalSpy gaveUp(&follower, &DetectorFollower::gave_up);

    follower.follow(wanted(), 1500ms);
    QVERIFY(gaveUp.wait(30000));
    QVERIFY(!follower.isFollowing());
    QVERIFY(found.isEmpty());
    // A search under way runs to its end, and no other follows it.
    QTRY_VERIFY_WITH_TIMEOUT(other->commandsReceived().size() % 3 == 0, 30000);
    const qsizetype asked = other->commandsReceived().size();
    // Waiting three search intervals with no new questions shows that no further search started.
    QTest::qWait(static_cast<int>(3 * DetectorFollower::SEARCH_INTERVAL.count()));
    QCOMPARE(other->commandsReceived().size(), asked);
    QCOMPARE(gaveUp.size(), 1);
}

void TestDetectorFollower::stopEndsTheFollowingWithoutASignal()
{
    const auto same = detector(QStringLiteral("SIPM-A1"), 1042);
    QVERIFY(same->isValid());
    // It answers the search late, so that the search is still under way when the
    // following stops.
    same->setReplyDelay(300ms);
    const ListedPorts ports({ same->portName() });
    DetectorFollower follower(ports.lister());
    QSignalSpy found(&follower, &DetectorFollower::found);
    QSignalSpy gaveUp(&follower, &DetectorFollower::gave_up);

    follower.follow(wanted(), 2s);
    QTRY_VERIFY_WITH_TIMEOUT(!same->commandsReceived().isEmpty(), 30000);
    // Stops while the first reply is still delayed.
    follower.stop();
    QVERIFY(!follower.isFollowing());
    QTest::qWait(3000);
    QVERIFY(found.isEmpty());
    QVERIFY(gaveUp.isEmpty());
    // Exactly three commands: the running search completed, its match went unreported, and no
    // other search began.
    QCOMPARE(same->commandsReceived().size(), 3);
}

// Only a detector that went away is followed; one whose replies make no sense is not
// going to make sense on another port either.
void TestDetectorFollower::measurementsEndingWith_data()
{
    QTest::addColumn<Misbehaviour>("misbehave");
    QTest::addColumn<MeasurementEnd>("why");

    QTest::newRow("port gone") << Misbehaviour([](VirtualPhotodetector &device) {
        device.vanishAfter(0);
    }) << MeasurementEnd::Gone;
    QTest::newRow("no reply") << Misbehaviour([](VirtualPhotodetector &device) {
        device.fallSilentAfter(0);
    }) << MeasurementEnd::Gone;
    QTest::newRow("replies that cannot be read") << Misbehaviour([](VirtualPhotodetector &device) {
        device.setReply(QStringLiteral("read"), QStringLiteral("<read 1e3>"));
    }) << MeasurementEnd::Unreadable;
}

void TestDetectorFollower::measurementsEndingWith()
{
    QFETCH(Misbehaviour, misbehave);
    QFETCH(MeasurementEnd, why);
    VirtualPhotodetector device;
    QVERIFY(device.isValid());
    const auto sipm = std::make_shared<SiPM>(device.portName(), 115200, 1.0, 1.0);
    // Counted on the task's thread as it emits, into atomics: a signal spy called there
    // would share its list with this thread unguarded.
    std::atomic<int> readings = 0;
    std::atomic<int> comErrors = 0;
    std::atomic<int> ends = 0;
    std::atomic<MeasurementEnd> lastEnd = MeasurementEnd {};
    std::atomic<bool> finished = false;
    const auto task = std::make_shared<PdControlThread>(sipm);
    const MeasureSignals *signals_ = task->signalObject();
    // DirectConnection runs each lambda on the emitting thread, even though this object lives on
    // the test thread.
    connect(
        signals_, &MeasureSignals::data_signal, this, [&readings] { ++readings; },
        Qt::DirectConnection);
    connect(
        signals_, &MeasureSignals::com_error, this, [&comErrors] { ++comErrors; },
        Qt::DirectConnection);
    connect(
        signals_, &MeasureSignals::ended, this,
        [&ends, &lastEnd](MeasurementEnd end) {
            // lastEnd is stored before ends is incremented, so once ends reads 1 the reason is
            // already visible.
            lastEnd = end;
            ++ends;
        },
        Qt::DirectConnection);
    connect(
        signals_, &MeasureSignals::finished, this, [&finished] { finished = true; },
        Qt::DirectConnection);
    // Declared after the counters and the task, so it is destroyed first. QThreadPool's destructor
    // waits for its runnables, so the lambdas never touch destroyed locals.
    QThreadPool pool;
    startTask(pool, task);
    // Three readings show the measurement is running before the device misbehaves.
    QTRY_VERIFY_WITH_TIMEOUT(readings >= 3, 30000);

    misbehave(device);
    QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
    // Whatever the misbehaviour, the task reports exactly one communication error and exactly one
    // end.
    QCOMPARE(comErrors.load(), 1);
    QCOMPARE(ends.load(), 1);
    QCOMPARE(lastEnd.load(), why);
}

// Needs no GUI, so only a core application is created.
QTEST_GUILESS_MAIN(TestDetectorFollower)
#include "tst_detectorfollower.moc"
