#include "CliProcess.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "StandIn.h"
#include "StrictTest.h"
#include "VirtualPhotodetector.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

constexpr int TIMEOUT_MS = 60000;
const QString FIRST = QStringLiteral("SIPM-A1-1042");
const QString SECOND = QStringLiteral("SIPM-A1-2077");

QString readingsTopic(const QString &detector)
{
    return QStringLiteral("velmora/%1/readings").arg(detector);
}

QString statusTopic(const QString &detector)
{
    return QStringLiteral("velmora/%1/status").arg(detector);
}

QStringList statesOf(const QList<QByteArray> &statuses)
{
    QStringList states;
    for (const QByteArray &status : statuses)
        states << QJsonDocument::fromJson(status).object().value("state").toString();
    return states;
}

// What a stand-in is made to send: one count and one temperature per reading, each
// stand-in its own.
struct Sent
{
    QList<qint64> counts;
    QStringList temperatures;
};

Sent sendReadings(VirtualPhotodetector &simulator, int count, qint64 step)
{
    Sent sent;
    QStringList counts;
    QStringList temperatures;
    for (int i = 0; i < count; ++i) {
        sent.counts << 1000 + (i * step) % 50000;
        sent.temperatures
            << QStringLiteral("%1.%2").arg(20 + i % 5).arg(i % 100, 2, 10, QLatin1Char('0'));
        counts << QStringLiteral("<read %1>").arg(sent.counts.constLast());
        temperatures << QStringLiteral("<temp %1>").arg(sent.temperatures.constLast());
    }
    simulator.queueReplies(QStringLiteral("read"), counts);
    simulator.queueReplies(QStringLiteral("temp?"), temperatures);
    return sent;
}

// The reading rows of a recording, split into their fields.
QList<QList<QByteArray>> readingRowsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QList<QByteArray>> rows;
    for (const QByteArray &line : file.readAll().split('\n').mid(1)) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 6 && fields.at(5).isEmpty())
            rows << fields;
    }
    return rows;
}

// Readings the stand-in answered in full among the first `replies` commands it answered.
qsizetype readingsAnswered(const QStringList &commands, qsizetype replies)
{
    return commands.mid(0, replies).count(QStringLiteral("<temp?>"));
}

} // namespace

// velmora-cli read with several detectors publishing to a real mosquitto on 127.0.0.1.
class TestCliMultiPublish : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bothReadToTheirCount();
    void eachDetectorOnItsOwnTopic_data();
    void eachDetectorOnItsOwnTopic();

private:
    void comparePublished(const QString &detector, const Sent &sent, qsizetype readings);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualPhotodetector> m_first;
    std::unique_ptr<VirtualPhotodetector> m_second;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::unique_ptr<MqttSubscriber> m_subscriber;
};

void TestCliMultiPublish::init()
{
    StrictTest::init();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_first = StandIn::withSerial(1042);
    m_second = StandIn::withSerial(2077);
    QVERIFY(m_first->isValid() && m_second->isValid());
    m_broker = std::make_unique<MosquittoBroker>();
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    m_subscriber = std::make_unique<MqttSubscriber>();
    QVERIFY(m_subscriber->subscribe(m_broker->port(), QStringLiteral("velmora/#")));
}

void TestCliMultiPublish::cleanup()
{
    m_subscriber.reset();
    m_broker.reset();
    m_first.reset();
    m_second.reset();
    m_dir.reset();
}

// Every reading of the detector's file is on its topic once, in order, as its stand-in
// sent it and stamped as in the file.
void TestCliMultiPublish::comparePublished(
    const QString &detector, const Sent &sent, qsizetype readings)
{
    const QList<QList<QByteArray>> rows
        = readingRowsOf(m_dir->filePath(QStringLiteral("run-%1.csv").arg(detector)));
    QCOMPARE(rows.size(), readings);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_subscriber->payloads(readingsTopic(detector)).size(), readings, TIMEOUT_MS);
    const QList<QByteArray> payloads = m_subscriber->payloads(readingsTopic(detector));
    for (qsizetype i = 0; i < readings; ++i) {
        const QJsonObject reading = QJsonDocument::fromJson(payloads[i]).object();
        QCOMPARE(reading.value("seq").toInteger(), i + 1);
        QCOMPARE(reading.value("raw_count").toInteger(), sent.counts[i]);
        QCOMPARE(reading.value("temperature_c").toDouble(), sent.temperatures[i].toDouble());
        QCOMPARE(rows[i].value(0), reading.value("time").toString().toLatin1());
        QCOMPARE(rows[i].value(1).toDouble(), reading.value("elapsed_s").toDouble());
        QCOMPARE(rows[i].value(2).toLongLong(), sent.counts[i]);
        QCOMPARE(rows[i].value(4), sent.temperatures[i].toLatin1());
    }
}

// Two connections of one tool to one broker: neither pushes the other off, and each
// delivers every reading of its detector before the tool ends with success.
void TestCliMultiPublish::bothReadToTheirCount()
{
    constexpr int COUNT = 300;
    const Sent first = sendReadings(*m_first, COUNT, 7919);
    const Sent second = sendReadings(*m_second, COUNT, 104729);
    QProcess process;
    CliProcess::start(process,
        { "read", "--port", m_first->portName(), "--port", m_second->portName(), "--count",
            QString::number(COUNT), "--publish",
            QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker->port()), "--output",
            m_dir->filePath("run-{detector}.csv") },
        m_dir->path(), {});
    const CliProcess::Finished done = CliProcess::finish(process, 120s);

    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QVERIFY2(done.exitCode == 0, done.err.constData());
    QCOMPARE(done.err, QByteArray());
    comparePublished(FIRST, first, COUNT);
    if (QTest::currentTestFailed())
        return;
    comparePublished(SECOND, second, COUNT);
    if (QTest::currentTestFailed())
        return;
    for (const QString &detector : { FIRST, SECOND }) {
        QTRY_COMPARE_WITH_TIMEOUT(
            m_subscriber->payloads(statusTopic(detector)).size(), 2, TIMEOUT_MS);
        QCOMPARE(statesOf(m_subscriber->payloads(statusTopic(detector))),
            QStringList({ "online", "offline" }));
    }
    QCOMPARE(m_subscriber->messages().size(), 2 * (COUNT + 2));
}

void TestCliMultiPublish::eachDetectorOnItsOwnTopic_data()
{
    QTest::addColumn<bool>("gone");

    QTest::newRow("one falls silent") << false;
    QTest::newRow("one goes away") << true;
}

// The second detector fails after a while: its status says offline as its part ends,
// while the first's readings go on reaching the broker until the tool is stopped.
void TestCliMultiPublish::eachDetectorOnItsOwnTopic()
{
    QFETCH(bool, gone);
    constexpr int SECOND_REPLIES = 400;
    constexpr int MORE = 100;
    m_first->setReplyDelay(1ms);
    const Sent first = sendReadings(*m_first, 100000, 7919);
    const Sent second = sendReadings(*m_second, 1000, 104729);
    if (gone)
        m_second->vanishAfter(SECOND_REPLIES);
    else
        m_second->fallSilentAfter(SECOND_REPLIES);

    QProcess process;
    CliProcess::start(process,
        { "read", "--port", m_first->portName(), "--port", m_second->portName(), "--publish",
            QStringLiteral("mqtt://127.0.0.1:%1").arg(m_broker->port()), "--output",
            m_dir->filePath("run-{detector}.csv") },
        m_dir->path(), {});
    const auto ended = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished();
    });
    QTRY_COMPARE_WITH_TIMEOUT(
        statesOf(m_subscriber->payloads(statusTopic(SECOND))).value(1), "offline", TIMEOUT_MS);
    const qsizetype then = m_subscriber->payloads(readingsTopic(FIRST)).size();
    QTRY_VERIFY_WITH_TIMEOUT(
        m_subscriber->payloads(readingsTopic(FIRST)).size() >= then + MORE, TIMEOUT_MS);
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), SIGINT) == 0);
    const CliProcess::Finished done = CliProcess::finish(process, 60s);

    // The failed detector outweighs the signal.
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 1);
    const QStringList errors
        = QString::fromUtf8(done.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(
        errors.first().startsWith("velmora-cli: " + SECOND + ": "), qPrintable(errors.first()));

    // Every reading the first stand-in answered, but one the signal cut short.
    const qsizetype firstReadings
        = readingRowsOf(m_dir->filePath(QStringLiteral("run-%1.csv").arg(FIRST))).size();
    QVERIFY(firstReadings >= then + MORE);
    QVERIFY(m_first->commandsReceived().count("<temp?>") - firstReadings <= 1);
    comparePublished(FIRST, first, firstReadings);
    if (QTest::currentTestFailed())
        return;
    const qsizetype secondReadings = readingsAnswered(m_second->commandsReceived(), SECOND_REPLIES);
    QVERIFY(secondReadings >= 10);
    comparePublished(SECOND, second, secondReadings);
    if (QTest::currentTestFailed())
        return;

    QTRY_COMPARE_WITH_TIMEOUT(
        statesOf(m_subscriber->payloads(statusTopic(FIRST))).size(), 2, TIMEOUT_MS);
    QCOMPARE(
        statesOf(m_subscriber->payloads(statusTopic(FIRST))), QStringList({ "online", "offline" }));
    QCOMPARE(statesOf(m_subscriber->payloads(statusTopic(SECOND))),
        QStringList({ "online", "offline" }));
}

QTEST_GUILESS_MAIN(TestCliMultiPublish)
#include "tst_climultipublish.moc"
