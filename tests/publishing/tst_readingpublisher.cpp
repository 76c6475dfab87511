#include "FileAccessError.h"
#include "InvalidValueError.h"
#include "LogCapture.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "ResidentMemory.h"
#include "StrictTest.h"
#include "TcpGate.h"
#include "TestCertificates.h"
#include "measurement/ReadingClock.h"
#include "outputs/ReadingPublisher.h"
#include "util/InputFile.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr int DELIVERY_TIMEOUT_MS = 60000;
const QString READINGS = QStringLiteral("velmora/SIPM-A1-1042/readings");
const QString STATUS = QStringLiteral("velmora/SIPM-A1-1042/status");
const QString PASSWORD = QStringLiteral("s3cret-Pa55");
const QString WRONG_PASSWORD = QStringLiteral("Wr0ng-Pa55");

ReadingPublisher::Device device()
{
    return { QStringLiteral("SIPM-A1"), 1042, QStringLiteral("1.2.0") };
}

ReadingPublisher::Settings settingsFor(
    const QString &url, qsizetype capacity = ReadingPublisher::QUEUE_CAPACITY)
{
    ReadingPublisher::Settings settings;
    settings.broker = BrokerAddress::parse(url);
    settings.capacity = capacity;
    return settings;
}

// One published reading read back from its JSON object.
struct Published
{
    qint64 seq = 0;
    QString time;
    double elapsed_s = 0.0;
    qint64 raw = 0;
    qint64 count = 0;
    double temperature = 0.0;
};

std::optional<Published> parse(const QByteArray &payload)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(payload, &error).object();
    if (error.error != QJsonParseError::NoError || object.size() != 6)
        return std::nullopt;
    return Published { object.value("seq").toInteger(), object.value("time").toString(),
        object.value("elapsed_s").toDouble(), object.value("raw_count").toInteger(),
        object.value("count").toInteger(), object.value("temperature_c").toDouble() };
}

// The sequence numbers of the payloads in order of arrival, or empty when one does not
// parse.
QList<qint64> sequenceOf(const QList<QByteArray> &payloads)
{
    QList<qint64> seqs;
    for (const QByteArray &payload : payloads) {
        const std::optional<Published> reading = parse(payload);
        if (!reading)
            return {};
        seqs << reading->seq;
    }
    return seqs;
}

// Sequence numbers as they first appear: QoS 1 may deliver a reading twice after a
// lost connection, never out of order, never not at all.
QList<qint64> firstAppearances(const QList<qint64> &seqs)
{
    QList<qint64> first;
    for (const qint64 seq : seqs) {
        if (!first.contains(seq))
            first << seq;
    }
    return first;
}

QList<qint64> range(qint64 from, qint64 to)
{
    QList<qint64> numbers;
    for (qint64 n = from; n <= to; ++n)
        numbers << n;
    return numbers;
}

// Readings numbered n, as a measurement stamps them.
void publishReadings(ReadingPublisher &publisher, qint64 from, qint64 to)
{
    const ReadingClock clock;
    for (qint64 n = from; n <= to; ++n)
        publisher.publish(Reading { .seq = n,
            .count = n * 7,
            .zeroed = n * 7 - 100,
            .temperature = 20.0 + static_cast<double>(n % 100) / 100.0,
            .time = clock.now() });
}

// Feeds a publisher and looks at its counts whenever the test waits: none may ever be
// negative, and together they never hold more readings than were given.
class CountWatch
{
public:
    explicit CountWatch(ReadingPublisher &publisher)
        : m_publisher(publisher)
    { }

    void publish(qint64 readings)
    {
        publishReadings(m_publisher, m_given + 1, m_given + readings);
        m_given += readings;
    }

    qint64 given() const { return m_given; }

    template <typename Condition> bool waitFor(Condition condition)
    {
        return TcpGate::passUntil(
            [&] {
                look();
                return condition();
            },
            std::chrono::milliseconds(DELIVERY_TIMEOUT_MS));
    }

    // Read in this order, a reading can only move towards the counts read earlier.
    void look()
    {
        const qint64 published = m_publisher.published();
        const qint64 dropped = m_publisher.dropped();
        const qint64 waiting = m_publisher.waiting();
        if (m_fault.isEmpty()
            && (published < 0 || dropped < 0 || waiting < 0
                || published + dropped + waiting > m_given))
            m_fault = QStringLiteral("%1 published, %2 dropped, %3 waiting of %4 given")
                          .arg(published)
                          .arg(dropped)
                          .arg(waiting)
                          .arg(m_given);
    }

    QString fault() const { return m_fault; }

private:
    ReadingPublisher &m_publisher;
    qint64 m_given = 0;
    QString m_fault;
};

enum class Interruption { CutWhileStreaming, StalledThenCut, AwayForAWhile, BrokerRestarted };

} // namespace

Q_DECLARE_METATYPE(Interruption)

class TestReadingPublisher : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyReadingArrivesOnceInOrderWithItsValues();
    void statusIsOnlineWhilePublishingAndOfflineAfter();
    void brokerAwayAtStartGetsTheReadingsOnceItIsThere();
    void brokerRestartedMidRunGetsTheGapAfterIt();
    void fullQueueDropsTheOldestAndCountsThem();
    void countsStayTrueThroughBrokerInterruptions_data();
    void countsStayTrueThroughBrokerInterruptions();
    void qos0CountsWhatABrokenConnectionTookUnwritten();
    void refusedLoginEndsPublishingWithoutShowingThePassword();
    void tlsVerifiesTheBroker_data();
    void tlsVerifiesTheBroker();
    void deviceIdCannotLeaveItsTopicLevel();
    void deviceIdWithUnfitCharactersStillPublishes_data();
    void deviceIdWithUnfitCharactersStillPublishes();
    void unfitTopicIsRefusedAtTheStart_data();
    void unfitTopicIsRefusedAtTheStart();
    void caFileThatIsNoSmallRegularFileIsRefused_data();
    void caFileThatIsNoSmallRegularFileIsRefused();
    void hugePacketIsHeldOnlyForItsConnection();

private:
    std::unique_ptr<MosquittoBroker> m_broker;
    TestCertificates m_certificates;
};

void TestReadingPublisher::initTestCase()
{
    QVERIFY(m_certificates.makeAuthority());
    QVERIFY(m_certificates.makeServer(QStringLiteral("loopback"), QStringLiteral("IP:127.0.0.1")));
    QVERIFY(m_certificates.makeServer(
        QStringLiteral("elsewhere"), QStringLiteral("DNS:elsewhere.test")));
}

void TestReadingPublisher::init()
{
    StrictTest::init();
    m_broker = std::make_unique<MosquittoBroker>();
}

void TestReadingPublisher::cleanup()
{
    m_broker.reset();
}

void TestReadingPublisher::everyReadingArrivesOnceInOrderWithItsValues()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), READINGS));
    ReadingPublisher publisher(
        settingsFor(QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker->port())), device());
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    publisher.start();
    constexpr int count = 2000;
    publishReadings(publisher, 1, count);

    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(READINGS).size(), count, DELIVERY_TIMEOUT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(publisher.published(), count, DELIVERY_TIMEOUT_MS);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    double lastElapsed = 0.0;
    const QList<QByteArray> payloads = subscriber.payloads(READINGS);
    for (int i = 0; i < count; ++i) {
        const std::optional<Published> reading = parse(payloads[i]);
        QVERIFY2(reading, payloads[i].constData());
        const qint64 n = i + 1;
        QCOMPARE(reading->seq, n);
        QCOMPARE(reading->raw, n * 7);
        QCOMPARE(reading->count, n * 7 - 100);
        QCOMPARE(reading->temperature, 20.0 + static_cast<double>(n % 100) / 100.0);
        const qint64 time
            = QDateTime::fromString(reading->time, Qt::ISODateWithMs).toMSecsSinceEpoch();
        QVERIFY2(time >= before && time <= after, qPrintable(reading->time));
        QVERIFY(reading->elapsed_s >= lastElapsed);
        lastElapsed = reading->elapsed_s;
    }
    QCOMPARE(publisher.dropped(), 0);
    QCOMPARE(publisher.waiting(), 0);
}

void TestReadingPublisher::statusIsOnlineWhilePublishingAndOfflineAfter()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), STATUS));
    auto publisher = std::make_unique<ReadingPublisher>(
        settingsFor(QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker->port())), device());
    QSignalSpy connected(publisher.get(), &ReadingPublisher::stateChanged);
    publisher->start();
    QTRY_COMPARE_WITH_TIMEOUT(
        publisher->state(), ReadingPublisher::State::Connected, DELIVERY_TIMEOUT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(STATUS).size(), 1, DELIVERY_TIMEOUT_MS);
    const QJsonObject online
        = QJsonDocument::fromJson(subscriber.payloads(STATUS).constFirst()).object();
    QCOMPARE(online.value("state").toString(), "online");
    QCOMPARE(online.value("product_id").toString(), "SIPM-A1");
    QCOMPARE(online.value("serial_number").toInteger(), 1042);
    QCOMPARE(online.value("firmware").toString(), "1.2.0");

    // A late subscriber is told the state at once: it is retained.
    MqttSubscriber late;
    QVERIFY(late.subscribe(m_broker->port(), STATUS));
    QTRY_COMPARE_WITH_TIMEOUT(late.messages().size(), 1, DELIVERY_TIMEOUT_MS);
    QVERIFY(late.messages().constFirst().retained);

    QSignalSpy stopped(publisher.get(), &ReadingPublisher::stopped);
    publisher->stop(5s);
    QVERIFY(stopped.wait(DELIVERY_TIMEOUT_MS));
    QCOMPARE(stopped.constFirst().constFirst().toLongLong(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(STATUS).size(), 2, DELIVERY_TIMEOUT_MS);
    QCOMPARE(QJsonDocument::fromJson(subscriber.payloads(STATUS).constLast())
                 .object()
                 .value("state")
                 .toString(),
        "offline");
    MqttSubscriber afterwards;
    QVERIFY(afterwards.subscribe(m_broker->port(), STATUS));
    QTRY_COMPARE_WITH_TIMEOUT(afterwards.messages().size(), 1, DELIVERY_TIMEOUT_MS);
    QCOMPARE(QJsonDocument::fromJson(afterwards.messages().constFirst().payload)
                 .object()
                 .value("state")
                 .toString(),
        "offline");
}

void TestReadingPublisher::brokerAwayAtStartGetsTheReadingsOnceItIsThere()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    TcpGate gate(m_broker->port());
    QVERIFY(gate.listen());
    gate.setOpen(false);
    ReadingPublisher publisher(
        settingsFor(QStringLiteral("mqtt://127.0.0.1:%1").arg(gate.port())), device());
    QSignalSpy states(&publisher, &ReadingPublisher::stateChanged);
    publisher.start();
    publishReadings(publisher, 1, 300);
    QTRY_COMPARE_WITH_TIMEOUT(
        publisher.state(), ReadingPublisher::State::Away, DELIVERY_TIMEOUT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty()
            && states.constLast().constFirst().value<ReadingPublisher::State>()
                == ReadingPublisher::State::Away,
        DELIVERY_TIMEOUT_MS);
    const QString message = states.constLast().at(1).toString();
    QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(gate.port()))
            && message.contains("Trying again in"),
        qPrintable(message));
    QCOMPARE(publisher.waiting(), 300);

    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), READINGS));
    gate.setOpen(true);
    publishReadings(publisher, 301, 400);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(READINGS).size(), 400, DELIVERY_TIMEOUT_MS);
    QCOMPARE(sequenceOf(subscriber.payloads(READINGS)), range(1, 400));
    QCOMPARE(publisher.state(), ReadingPublisher::State::Connected);
}

void TestReadingPublisher::brokerRestartedMidRunGetsTheGapAfterIt()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    TcpGate gate(m_broker->port());
    QVERIFY(gate.listen());
    auto before = std::make_unique<MqttSubscriber>();
    QVERIFY(before->subscribe(m_broker->port(), READINGS));
    ReadingPublisher publisher(
        settingsFor(QStringLiteral("mqtt://127.0.0.1:%1").arg(gate.port())), device());
    publisher.start();
    publishReadings(publisher, 1, 200);
    QTRY_COMPARE_WITH_TIMEOUT(before->payloads(READINGS).size(), 200, DELIVERY_TIMEOUT_MS);

    m_broker->kill();
    // The publisher must not reach the new broker before the new subscriber does.
    gate.setOpen(false);
    QTRY_COMPARE_WITH_TIMEOUT(
        publisher.state(), ReadingPublisher::State::Away, DELIVERY_TIMEOUT_MS);
    publishReadings(publisher, 201, 500);
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    MqttSubscriber after;
    QVERIFY(after.subscribe(m_broker->port(), READINGS));
    gate.setOpen(true);
    publishReadings(publisher, 501, 600);

    QTRY_VERIFY_WITH_TIMEOUT(
        sequenceOf(after.payloads(READINGS)).contains(600), DELIVERY_TIMEOUT_MS);
    QList<qint64> seqs = sequenceOf(before->payloads(READINGS));
    seqs += sequenceOf(after.payloads(READINGS));
    QCOMPARE(firstAppearances(seqs), range(1, 600));
    QCOMPARE(publisher.dropped(), 0);
}

void TestReadingPublisher::fullQueueDropsTheOldestAndCountsThem()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    TcpGate gate(m_broker->port());
    QVERIFY(gate.listen());
    gate.setOpen(false);
    ReadingPublisher publisher(
        settingsFor(QStringLiteral("mqtt://127.0.0.1:%1").arg(gate.port()), 50), device());
    publisher.start();
    publishReadings(publisher, 1, 80);
    QCOMPARE(publisher.dropped(), 30);
    QCOMPARE(publisher.waiting(), 50);

    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), READINGS));
    gate.setOpen(true);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(READINGS).size(), 50, DELIVERY_TIMEOUT_MS);
    QCOMPARE(sequenceOf(subscriber.payloads(READINGS)), range(31, 80));
    QCOMPARE(publisher.dropped(), 30);
}

void TestReadingPublisher::countsStayTrueThroughBrokerInterruptions_data()
{
    QTest::addColumn<Interruption>("interruption");

    QTest::newRow("connection cut while readings are handed over")
        << Interruption::CutWhileStreaming;
    QTest::newRow("broker stalled, then the connection cut") << Interruption::StalledThenCut;
    QTest::newRow("broker unreachable while readings come") << Interruption::AwayForAWhile;
    QTest::newRow("broker stopped and started again") << Interruption::BrokerRestarted;
}

// QoS 1, three interruptions in one run: in the end every reading counts as published
// exactly once and has reached a subscriber.
void TestReadingPublisher::countsStayTrueThroughBrokerInterruptions()
{
    QFETCH(Interruption, interruption);
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    TcpGate gate(m_broker->port());
    QVERIFY(gate.listen());
    std::vector<std::unique_ptr<MqttSubscriber>> subscribers;
    subscribers.push_back(std::make_unique<MqttSubscriber>());
    QVERIFY(subscribers.back()->subscribe(m_broker->port(), READINGS));
    ReadingPublisher publisher(
        settingsFor(QStringLiteral("mqtt://127.0.0.1:%1").arg(gate.port())), device());
    CountWatch watch(publisher);
    publisher.start();
    watch.publish(500);
    QVERIFY(watch.waitFor([&] { return publisher.published() == watch.given(); }));

    for (int round = 0; round < 3; ++round) {
        switch (interruption) {
        case Interruption::CutWhileStreaming: {
            // Cut while the publisher's thread is busy handing readings over.
            const qint64 from = publisher.published();
            watch.publish(20000);
            QVERIFY(watch.waitFor([&] { return publisher.published() > from + 2000; }));
            gate.cutAll();
            break;
        }
        case Interruption::StalledThenCut:
            gate.setHeld(true);
            watch.publish(2000);
            QVERIFY(watch.waitFor([&] { return gate.heldBytes() > 0; }));
            gate.cutAll();
            gate.setHeld(false);
            break;
        case Interruption::AwayForAWhile:
            gate.setOpen(false);
            gate.cutAll();
            QVERIFY(
                watch.waitFor([&] { return publisher.state() == ReadingPublisher::State::Away; }));
            watch.publish(3000);
            QVERIFY(watch.waitFor([&] { return gate.turnedAway() > round; }));
            gate.setOpen(true);
            break;
        case Interruption::BrokerRestarted:
            watch.publish(3000);
            QVERIFY(watch.waitFor([&] {
                return sequenceOf(subscribers.back()->payloads(READINGS)).contains(watch.given());
            }));
            // The publisher must not reach the new broker before its new subscriber does.
            gate.setOpen(false);
            m_broker->stop();
            QVERIFY(
                watch.waitFor([&] { return publisher.state() == ReadingPublisher::State::Away; }));
            watch.publish(1000);
            QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
            subscribers.push_back(std::make_unique<MqttSubscriber>());
            QVERIFY(subscribers.back()->subscribe(m_broker->port(), READINGS));
            gate.setOpen(true);
            break;
        }
        // Readings keep coming while it reconnects.
        watch.publish(500);
        QVERIFY2(watch.waitFor([&] {
            return publisher.state() == ReadingPublisher::State::Connected
                && publisher.waiting() <= 0;
        }),
            qPrintable(QStringLiteral("%1 waiting").arg(publisher.waiting())));
    }

    QSignalSpy stopped(&publisher, &ReadingPublisher::stopped);
    publisher.stop(30s);
    QVERIFY(watch.waitFor([&] { return !stopped.isEmpty(); }));
    QVERIFY2(watch.fault().isEmpty(), qPrintable(watch.fault()));
    QCOMPARE(stopped.constFirst().constFirst().toLongLong(), 0);
    QCOMPARE(publisher.published(), watch.given());
    QCOMPARE(publisher.dropped(), 0);
    QCOMPARE(publisher.waiting(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(
        sequenceOf(subscribers.back()->payloads(READINGS)).contains(watch.given()),
        DELIVERY_TIMEOUT_MS);
    QList<qint64> seqs;
    for (const auto &subscriber : subscribers) {
        const QList<qint64> heard = sequenceOf(subscriber->payloads(READINGS));
        // One broker hears each reading once; only one that was on its way when the
        // connection broke may come again, to the next broker or after the reset.
        if (interruption == Interruption::BrokerRestarted)
            QCOMPARE(firstAppearances(heard), heard);
        seqs += heard;
    }
    QCOMPARE(firstAppearances(seqs), range(1, watch.given()));
}

// A connection reset under QoS 0: what was written before it is published, what the
// library still held unwritten is dropped, nothing is sent twice and nothing is left
// waiting; what the reset took from the network's buffers no count can show.
void TestReadingPublisher::qos0CountsWhatABrokenConnectionTookUnwritten()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    TcpGate gate(m_broker->port());
    QVERIFY(gate.listen());
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), READINGS));
    ReadingPublisher::Settings settings
        = settingsFor(QStringLiteral("mqtt://127.0.0.1:%1").arg(gate.port()), 2000000);
    settings.qos = 0;
    ReadingPublisher publisher(settings, device());
    CountWatch watch(publisher);
    publisher.start();
    watch.publish(500);
    QVERIFY(watch.waitFor([&] { return subscriber.payloads(READINGS).size() == 500; }));

    // A stalled broker: the connection's buffers fill and the library keeps the rest.
    gate.setHeld(true);
    constexpr qint64 STEP = 20000;
    while (watch.given() < 1500000) {
        watch.publish(STEP);
        const bool written
            = TcpGate::passUntil([&] { return publisher.published() == watch.given(); }, 5s);
        if (!written)
            break;
    }
    gate.cutAll();
    gate.setHeld(false);
    QVERIFY(watch.waitFor([&] { return publisher.state() == ReadingPublisher::State::Away; }));
    const qint64 writtenBefore = publisher.published();
    const qint64 dropped = publisher.dropped();
    QVERIFY2(dropped > 0, "the connection's buffers never filled");
    QVERIFY(dropped <= ReadingPublisher::IN_FLIGHT);

    watch.publish(500);
    QVERIFY(watch.waitFor([&] { return publisher.waiting() == 0; }));
    QTRY_VERIFY_WITH_TIMEOUT(
        sequenceOf(subscriber.payloads(READINGS)).contains(watch.given()), DELIVERY_TIMEOUT_MS);
    QVERIFY2(watch.fault().isEmpty(), qPrintable(watch.fault()));
    QCOMPARE(publisher.dropped(), dropped);
    QCOMPARE(publisher.published() + publisher.dropped(), watch.given());

    // After the reset the readings come on from the first one that was not written, less
    // those the broken connection took unwritten; none of these comes back.
    const QList<qint64> seqs = sequenceOf(subscriber.payloads(READINGS));
    QCOMPARE(firstAppearances(seqs), seqs);
    const qint64 firstAfter = writtenBefore + dropped + 1;
    const qint64 resumedAt = seqs.indexOf(firstAfter);
    QVERIFY2(resumedAt >= 0, qPrintable(QStringLiteral("%1 never came").arg(firstAfter)));
    QCOMPARE(seqs.mid(resumedAt), range(firstAfter, watch.given()));
    QCOMPARE(seqs.mid(resumedAt).size(), publisher.published() - writtenBefore);
    // Before it, only readings written ahead of the reset; at most all of them.
    QVERIFY(seqs.mid(0, resumedAt).constLast() <= writtenBefore);
}

void TestReadingPublisher::refusedLoginEndsPublishingWithoutShowingThePassword()
{
    m_broker->setUsers({ { QStringLiteral("alice"), PASSWORD } });
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    const LogCapture log;
    QVERIFY(log.isOpen());
    ReadingPublisher publisher(settingsFor(QStringLiteral("mqtt://alice:%1@127.0.0.1:%2")
                                               .arg(WRONG_PASSWORD)
                                               .arg(m_broker->port())),
        device());
    QSignalSpy states(&publisher, &ReadingPublisher::stateChanged);
    QSignalSpy stopped(&publisher, &ReadingPublisher::stopped);
    publisher.start();
    publishReadings(publisher, 1, 10);
    QVERIFY(stopped.wait(DELIVERY_TIMEOUT_MS));
    QCOMPARE(publisher.state(), ReadingPublisher::State::Refused);
    QCOMPARE(stopped.constFirst().constFirst().toLongLong(), 10);
    const QString message = states.constLast().at(1).toString();
    QCOMPARE(message,
        QStringLiteral("The broker at mqtt://alice:****@127.0.0.1:%1/velmora refused the login: "
                       "Connection Refused: not authorised.")
            .arg(m_broker->port()));
    QVERIFY(log.text().contains("refused the login"));
    QVERIFY(!log.text().contains(WRONG_PASSWORD));

    // The right password is let in.
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), READINGS, QStringLiteral("alice"), PASSWORD));
    ReadingPublisher admitted(
        settingsFor(
            QStringLiteral("mqtt://alice:%1@127.0.0.1:%2").arg(PASSWORD).arg(m_broker->port())),
        device());
    admitted.start();
    publishReadings(admitted, 1, 10);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(READINGS).size(), 10, DELIVERY_TIMEOUT_MS);
}

void TestReadingPublisher::tlsVerifiesTheBroker_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("privateCa");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("certificate for 127.0.0.1 from the given CA")
        << QStringLiteral("loopback") << true << QString();
    QTest::newRow("certificate for another host")
        << QStringLiteral("elsewhere") << true << QStringLiteral("host name verification failed");
    QTest::newRow("CA unknown to the system")
        << QStringLiteral("loopback") << false << QStringLiteral("certificate verify failed");
}

void TestReadingPublisher::tlsVerifiesTheBroker()
{
    QFETCH(QString, certificate);
    QFETCH(bool, privateCa);
    QFETCH(QString, refusal);

    m_broker->setTls({ m_certificates.caFile(), m_certificates.certificateFile(certificate),
        m_certificates.keyFile(certificate) });
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    ReadingPublisher::Settings settings
        = settingsFor(QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker->port()));
    if (privateCa)
        settings.ca_file = m_certificates.caFile();
    // The test's own client verifies the broker too: it can listen only where the
    // certificate names 127.0.0.1.
    MqttSubscriber subscriber;
    if (refusal.isEmpty())
        QVERIFY(subscriber.subscribe(m_broker->port(), READINGS, {}, {}, m_certificates.caFile()));
    ReadingPublisher publisher(settings, device());
    QSignalSpy states(&publisher, &ReadingPublisher::stateChanged);
    publisher.start();
    publishReadings(publisher, 1, 20);

    if (refusal.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(READINGS).size(), 20, DELIVERY_TIMEOUT_MS);
        QCOMPARE(sequenceOf(subscriber.payloads(READINGS)), range(1, 20));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(
        publisher.state(), ReadingPublisher::State::Refused, DELIVERY_TIMEOUT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(states.constLast().constFirst().value<ReadingPublisher::State>()
            == ReadingPublisher::State::Refused,
        DELIVERY_TIMEOUT_MS);
    const QString message = states.constLast().at(1).toString();
    QVERIFY2(message.contains("could not be verified") && message.contains(refusal),
        qPrintable(message));
    QCOMPARE(publisher.published(), 0);
}

void TestReadingPublisher::deviceIdCannotLeaveItsTopicLevel()
{
    ReadingPublisher publisher(settingsFor(QStringLiteral("mqtt://127.0.0.1/lab/one")),
        { QStringLiteral("A/B+#\n"), 7, QStringLiteral("1.0") });
    QCOMPARE(publisher.readingsTopic(), "lab/one/A_B___-7/readings");
    QCOMPARE(publisher.statusTopic(), "lab/one/A_B___-7/status");
}

void TestReadingPublisher::deviceIdWithUnfitCharactersStillPublishes_data()
{
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QString>("level");

    QTest::newRow("non-character U+FFFE") << QStringLiteral("SIPM\uFFFE") << "SIPM_-1042";
    QTest::newRow("non-character U+FDD0") << QStringLiteral("A\uFDD0B") << "A_B-1042";
    QTest::newRow("non-character beyond the first plane")
        << QString::fromUcs4(U"X\U0001FFFF") << "X_-1042";
    QTest::newRow("C1 control character") << QStringLiteral("A\u0085") << "A_-1042";
    QTest::newRow("delete") << QStringLiteral("A\u007F") << "A_-1042";
    QTest::newRow("letters beyond the first plane stay")
        << QString::fromUcs4(U"\U0001D11E") << QString::fromUcs4(U"\U0001D11E-1042");
}

// A device id the broker would refuse in a topic is made fit for it: the readings reach
// the broker instead of none for the whole run.
void TestReadingPublisher::deviceIdWithUnfitCharactersStillPublishes()
{
    QFETCH(QString, productId);
    QFETCH(QString, level);
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    const QString readings = "velmora/" + level + "/readings";
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), readings));
    ReadingPublisher publisher(
        settingsFor(QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker->port())),
        { productId, 1042, QStringLiteral("1.0") });
    QCOMPARE(publisher.readingsTopic(), readings);
    publisher.start();
    publishReadings(publisher, 1, 5);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(readings).size(), 5, DELIVERY_TIMEOUT_MS);
}

void TestReadingPublisher::unfitTopicIsRefusedAtTheStart_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("problem");

    QTest::newRow("line feed in the prefix") << QStringLiteral("lab\none") << "characters MQTT";
    QTest::newRow("non-character in the prefix")
        << QStringLiteral("lab\uFFFF") << "characters MQTT";
    QTest::newRow("prefix of 64 KiB") << QString(65536, u'p') << "at most 65535";
}

// The console's stored prefix reaches the publisher without the address's own checks.
void TestReadingPublisher::unfitTopicIsRefusedAtTheStart()
{
    QFETCH(QString, prefix);
    QFETCH(QString, problem);
    ReadingPublisher::Settings settings = settingsFor(QStringLiteral("mqtt://127.0.0.1:1"));
    settings.broker.prefix = prefix;
    ReadingPublisher publisher(settings, device());
    try {
        publisher.start();
        QFAIL("a topic the broker refuses was accepted");
    } catch (const InvalidValueError &error) {
        QVERIFY2(error.message().contains(problem), qPrintable(error.message()));
    }
    QCOMPARE(publisher.state(), ReadingPublisher::State::Stopped);
}

void TestReadingPublisher::caFileThatIsNoSmallRegularFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");

    QTest::newRow("FIFO") << "fifo"
                          << "it is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "it is not a regular file";
    QTest::newRow("device") << "/dev/zero"
                            << "it is not a regular file";
    QTest::newRow("file beyond the bound") << "huge"
                                           << "it is larger than 4 MiB";
    QTest::newRow("missing file") << "missing"
                                  << "No such file or directory";
}

void TestReadingPublisher::caFileThatIsNoSmallRegularFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString path = kind.startsWith(u'/') ? kind : folder.filePath(kind);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        path = folder.path();
    } else if (kind == QLatin1String("huge")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(InputFile::MAX_CA_FILE_BYTES + 1));
    }
    ReadingPublisher::Settings settings = settingsFor(QStringLiteral("mqtts://127.0.0.1:1"));
    settings.ca_file = path;
    ReadingPublisher publisher(settings, device());
    try {
        publisher.start();
        QFAIL("an unusable CA file was accepted");
    } catch (const FileAccessError &error) {
        QCOMPARE(error.message(), "Cannot read the CA file " + path + ": " + problem);
    }
}

// A broker that announces MQTT's largest packet (256 MiB) on every connection, sends part
// of it and hangs up. The client library allocates the packet as announced and frees it
// with the connection: what the broker sent is held once, never once per reconnection.
void TestReadingPublisher::hugePacketIsHeldOnlyForItsConnection()
{
    constexpr qint64 SENT = 32 * 1024 * 1024;
    constexpr int CONNECTIONS = 4;
    // A PUBLISH whose remaining length is 268,435,455 bytes.
    const QByteArray header = QByteArray::fromHex("30ffffff7f");
    const QByteArray body(SENT, 'x');
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<qint64> residentAtConnection;
    const qint64 before = ResidentMemory::bytes();
    QVERIFY(before > 0);
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            residentAtConnection << ResidentMemory::bytes();
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                if (socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(header + body);
        }
    });
    ReadingPublisher publisher(
        settingsFor(QStringLiteral("mqtt://127.0.0.1:%1").arg(server.serverPort())), device());
    publisher.start();
    publishReadings(publisher, 1, 10);

    QTRY_VERIFY_WITH_TIMEOUT(residentAtConnection.size() >= CONNECTIONS, 120000);
    // Each connection starts with the last one's packet gone: had the library kept it,
    // the process would hold another 32 MiB per connection.
    for (const qint64 resident : std::as_const(residentAtConnection))
        QVERIFY2(resident - before < SENT, qPrintable(QString::number(resident - before)));
    QCOMPARE(publisher.published(), 0);
    QCOMPARE(publisher.waiting(), 10);
}

QTEST_GUILESS_MAIN(TestReadingPublisher)
#include "tst_readingpublisher.moc"
