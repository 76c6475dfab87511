#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "StrictTest.h"
#include "TcpGate.h"
#include "TestCertificates.h"
#include "VirtualPhotodetector.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

constexpr int TIMEOUT_MS = 60000;
const QString READINGS = QStringLiteral("velmora/SIPM-A1-1042/readings");
const QString STATUS = QStringLiteral("velmora/SIPM-A1-1042/status");
const QString PASSWORD = QStringLiteral("s3cret-Pa55");
const QString WRONG_PASSWORD = QStringLiteral("Wr0ng-Pa55");

struct Finished
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// What the detector is made to send: one count and one temperature per reading.
struct Sent
{
    QList<qint64> counts;
    QStringList temperatures;
};

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString stateOf(const QByteArray &status)
{
    return QJsonDocument::fromJson(status).object().value("state").toString();
}

QList<qint64> sequenceOf(const QList<QByteArray> &payloads)
{
    QList<qint64> seqs;
    for (const QByteArray &payload : payloads)
        seqs << QJsonDocument::fromJson(payload).object().value("seq").toInteger();
    return seqs;
}

QList<qint64> withoutRepeats(const QList<qint64> &seqs)
{
    QList<qint64> first;
    for (const qint64 seq : seqs) {
        if (!first.contains(seq))
            first << seq;
    }
    return first;
}

} // namespace

// velmora-cli read --publish against a real mosquitto on 127.0.0.1 and the virtual
// photodetector.
class TestCliPublish : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void badPublishingArguments_data();
    void badPublishingArguments();
    void everyReadingArrivesOnceAsTheDetectorSentIt();
    void brokerStoppedMidRunCountsAreTrueAndNothingIsSentTwice();
    void jsonLinesOnStandardOutputAreThePublishedObjects();
    void wrongPasswordIsRefusedWithExitOne();
    void passwordOutsideTheAddress_data();
    void passwordOutsideTheAddress();
    void lastWillSaysOfflineWhenTheToolDies();
    void tlsWithThePrivateCa();
    void fileThatIsNoSmallRegularFileIsRefusedAtOnce_data();
    void fileThatIsNoSmallRegularFileIsRefusedAtOnce();

private:
    void start(
        QProcess &process, const QStringList &arguments, const QProcessEnvironment &extra = {});
    Finished run(const QStringList &arguments, const QProcessEnvironment &extra = {});
    Sent sendReadings(int count);
    QString url(const QString &credentials = {}) const;
    QString logText() const
    {
        return QString::fromUtf8(contentOf(m_dir->filePath("Tavrin Velmora CLI.log")));
    }

    TestCertificates m_certificates;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualPhotodetector> m_simulator;
    std::unique_ptr<MosquittoBroker> m_broker;
};

void TestCliPublish::initTestCase()
{
    QVERIFY(m_certificates.makeAuthority());
    QVERIFY(m_certificates.makeServer(QStringLiteral("loopback"), QStringLiteral("IP:127.0.0.1")));
}

void TestCliPublish::init()
{
    StrictTest::init();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_simulator = std::make_unique<VirtualPhotodetector>();
    QVERIFY(m_simulator->isValid());
    m_broker = std::make_unique<MosquittoBroker>();
}

void TestCliPublish::cleanup()
{
    m_broker.reset();
    m_simulator.reset();
    m_dir.reset();
}

void TestCliPublish::start(
    QProcess &process, const QStringList &arguments, const QProcessEnvironment &extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_dir->path());
    environment.remove(QStringLiteral("VELMORA_EXTRA_PORTS"));
    environment.remove(QStringLiteral("VELMORA_MQTT_PASSWORD"));
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("VELMORA_CLI"),
        QStringList { "--port", m_simulator->portName() } + arguments);
    QVERIFY2(process.waitForStarted(30000), qPrintable(process.errorString()));
}

Finished TestCliPublish::run(const QStringList &arguments, const QProcessEnvironment &extra)
{
    QProcess process;
    start(process, arguments, extra);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    return { process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError() };
}

Sent TestCliPublish::sendReadings(int count)
{
    Sent sent;
    QStringList counts;
    for (int i = 0; i < count; ++i) {
        sent.counts << 1000 + (i * 7919) % 50000;
        sent.temperatures
            << QStringLiteral("%1.%2").arg(20 + i % 5).arg(i % 100, 2, 10, QLatin1Char('0'));
        counts << QStringLiteral("<read %1>").arg(sent.counts.constLast());
    }
    QStringList temperatures;
    for (const QString &temperature : sent.temperatures)
        temperatures << QStringLiteral("<temp %1>").arg(temperature);
    m_simulator->queueReplies(QStringLiteral("read"), counts);
    m_simulator->queueReplies(QStringLiteral("temp?"), temperatures);
    return sent;
}

QString TestCliPublish::url(const QString &credentials) const
{
    return QStringLiteral("mqtt://") + credentials
        + QStringLiteral("127.0.0.1:%1").arg(m_broker->port());
}

void TestCliPublish::badPublishingArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");

    QTest::newRow("not a broker") << QStringList { "--publish", "http://u:hunter2@host" }
                                  << "scheme must be mqtt or mqtts";
    QTest::newRow("QoS 2") << QStringList { "--publish", "mqtt://host", "--qos", "2" }
                           << "--qos takes 0 or 1";
    QTest::newRow("QoS without broker") << QStringList { "--qos", "0" } << "--qos needs --publish";
    QTest::newRow("CA file without TLS")
        << QStringList { "--publish", "mqtt://host", "--cafile", "ca.crt" } << "mqtts://";
    QTest::newRow("password file and password")
        << QStringList { "--publish", "mqtt://u:hunter2@host", "--password-file", "pw" }
        << "without a password";
    QTest::newRow("unknown form") << QStringList { "--format", "xml" } << "csv or jsonl";
    QTest::newRow("control character in the prefix")
        << QStringList { "--publish", "mqtt://u:hunter2@host/lab%0Done" } << "it holds U+000D";
    QTest::newRow("prefix of 64 KiB")
        << QStringList { "--publish", "mqtt://host/" + QString(64 * 1024, u'p') }
        << "it may have at most 32768";
}

void TestCliPublish::badPublishingArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const Finished done = run(QStringList { "read" } + arguments);
    QVERIFY2(done.exitCode == 2, done.err.constData());
    QVERIFY2(done.err.contains(problem.toUtf8()), done.err.constData());
    QVERIFY(!done.err.contains("hunter2"));
    QCOMPARE(m_simulator->bytesReceived(), QByteArray());
}

void TestCliPublish::everyReadingArrivesOnceAsTheDetectorSentIt()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), QStringLiteral("velmora/#")));
    constexpr int count = 400;
    const Sent sent = sendReadings(count);
    const QString recording = m_dir->filePath(QStringLiteral("run.csv"));

    const Finished done = run(
        { "read", "--count", QString::number(count), "--publish", url(), "--output", recording });
    QVERIFY2(done.exitCode == 0, done.err.constData());
    QVERIFY2(done.err.isEmpty(), done.err.constData());

    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(READINGS).size(), count, TIMEOUT_MS);
    const QList<QByteArray> payloads = subscriber.payloads(READINGS);
    QList<QByteArray> rows;
    for (const QByteArray &row : contentOf(recording).split('\n').mid(1)) {
        if (row.trimmed().endsWith(','))
            rows << row;
    }
    QCOMPARE(rows.size(), count);
    for (int i = 0; i < count; ++i) {
        const QJsonObject reading = QJsonDocument::fromJson(payloads[i]).object();
        QCOMPARE(reading.value("seq").toInteger(), i + 1);
        QCOMPARE(reading.value("raw_count").toInteger(), sent.counts[i]);
        QCOMPARE(reading.value("count").toInteger(), sent.counts[i]);
        QCOMPARE(reading.value("temperature_c").toDouble(), sent.temperatures[i].toDouble());
        // The recording holds the same reading in the same place, stamped alike.
        const QList<QByteArray> fields = rows[i].trimmed().split(',');
        QCOMPARE(fields.value(0), reading.value("time").toString().toLatin1());
        QCOMPARE(fields.value(1).toDouble(), reading.value("elapsed_s").toDouble());
        QCOMPARE(fields.value(2).toLongLong(), sent.counts[i]);
        QCOMPARE(fields.value(4), sent.temperatures[i].toLatin1());
    }
    // Online while it ran, offline after a clean end; nothing else.
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(STATUS).size(), 2, TIMEOUT_MS);
    QCOMPARE(stateOf(subscriber.payloads(STATUS)[0]), "online");
    QCOMPARE(stateOf(subscriber.payloads(STATUS)[1]), "offline");
    QCOMPARE(subscriber.messages().size(), count + 2);
}

void TestCliPublish::brokerStoppedMidRunCountsAreTrueAndNothingIsSentTwice()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    TcpGate gate(m_broker->port());
    QVERIFY(gate.listen());
    MqttSubscriber before;
    QVERIFY(before.subscribe(m_broker->port(), READINGS));
    constexpr int count = 8000;
    QProcess process;
    start(process,
        { "read", "--count", QString::number(count), "--publish",
            QStringLiteral("mqtt://127.0.0.1:%1").arg(gate.port()) });
    QVERIFY(TcpGate::passUntil([&] { return before.payloads(READINGS).size() >= 500; }, 60s));

    // The tool must not reach the new broker before its new subscriber does.
    gate.setOpen(false);
    m_broker->stop();
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    MqttSubscriber after;
    QVERIFY(after.subscribe(m_broker->port(), READINGS));
    gate.setOpen(true);
    // The gate needs the event loop: no blocking wait for the tool.
    QVERIFY(TcpGate::passUntil([&] { return process.state() == QProcess::NotRunning; }, 120s));

    const QByteArray err = process.readAllStandardError();
    QVERIFY2(
        process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, err.constData());
    QVERIFY2(err.contains("Lost the broker"), err.constData());
    QVERIFY2(!err.contains("did not reach"), err.constData());
    const QString published = QStringLiteral("Published %1 readings to").arg(count);
    QVERIFY2(logText().contains(published), qPrintable(logText()));

    QTRY_VERIFY_WITH_TIMEOUT(sequenceOf(after.payloads(READINGS)).contains(count), TIMEOUT_MS);
    const QList<qint64> first = sequenceOf(before.payloads(READINGS));
    const QList<qint64> second = sequenceOf(after.payloads(READINGS));
    // Each broker got each reading once, in order; the new one from where the tool's
    // connection broke to the last. A broker that stops may keep back readings it has
    // acknowledged and not yet passed on, so the first one's tail is not checked.
    QCOMPARE(withoutRepeats(first), first);
    QCOMPARE(withoutRepeats(second), second);
    QVERIFY(!second.isEmpty());
    QList<qint64> rest;
    for (qint64 seq = second.constFirst(); seq <= count; ++seq)
        rest << seq;
    QCOMPARE(second, rest);
}

// One run into a file, onto standard output and to the broker: every reading is the
// same in all three, its number and its time included.
void TestCliPublish::jsonLinesOnStandardOutputAreThePublishedObjects()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), READINGS));
    // More than standard output writes at once, so that the numbering runs across writes.
    constexpr int count = 200;
    const Sent sent = sendReadings(count);
    const QString file = m_dir->filePath(QStringLiteral("run.csv"));

    const Finished done = run({ "read", "-n", QString::number(count), "--output", file, "--format",
        "jsonl", "--publish", url() });
    QVERIFY2(done.exitCode == 0, done.err.constData());
    QVERIFY(!done.out.contains('\r'));
    QList<QByteArray> readings;
    QStringList events;
    for (const QByteArray &line : done.out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains("seq"))
            readings << line;
        else
            events << object.value("event").toString();
    }
    QCOMPARE(readings.size(), count);
    QCOMPARE(events,
        QStringList({ "detector SIPM-A1-1042 (firmware 1.2.0)", "precision 2", "baseline 0",
            "temperature compensation on" }));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(READINGS).size(), count, TIMEOUT_MS);
    QList<QStringList> fileRows;
    for (const QByteArray &line : contentOf(file).split('\n').mid(1)) {
        const QStringList fields = QString::fromUtf8(line.trimmed()).split(QLatin1Char(','));
        if (fields.size() == 6 && fields.at(5).isEmpty())
            fileRows << fields;
    }
    QCOMPARE(fileRows.size(), count);
    for (int i = 0; i < count; ++i) {
        QJsonParseError error;
        const QJsonObject line = QJsonDocument::fromJson(readings[i], &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(line.value("seq").toInteger(), i + 1);
        QCOMPARE(line.value("raw_count").toInteger(), sent.counts[i]);
        // The same reading with the same time stamp, to the byte.
        QCOMPARE(readings[i], subscriber.payloads(READINGS)[i]);
        QCOMPARE(fileRows[i].at(0), line.value("time").toString());
        QCOMPARE(fileRows[i].at(1).toDouble(), line.value("elapsed_s").toDouble());
        QCOMPARE(fileRows[i].at(2).toLongLong(), sent.counts[i]);
    }
}

void TestCliPublish::wrongPasswordIsRefusedWithExitOne()
{
    m_broker->setUsers({ { QStringLiteral("alice"), PASSWORD } });
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    const Finished done
        = run({ "read", "--publish", url(QStringLiteral("alice:%1@").arg(WRONG_PASSWORD)) });
    QVERIFY2(done.exitCode == 1, done.err.constData());
    const QByteArray expected
        = QStringLiteral("velmora-cli: The broker at mqtt://alice:****@127.0.0.1:%1/velmora "
                         "refused the login: Connection Refused: not authorised.\n")
              .arg(m_broker->port())
              .toUtf8();
    QCOMPARE(done.err, expected);
    QVERIFY(!logText().isEmpty());
    QVERIFY(!logText().contains(WRONG_PASSWORD));
    QVERIFY(logText().contains("alice:****@"));
}

void TestCliPublish::passwordOutsideTheAddress_data()
{
    QTest::addColumn<bool>("fromFile");

    QTest::newRow("environment variable") << false;
    QTest::newRow("password file") << true;
}

void TestCliPublish::passwordOutsideTheAddress()
{
    QFETCH(bool, fromFile);
    m_broker->setUsers({ { QStringLiteral("alice"), PASSWORD } });
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), READINGS, QStringLiteral("alice"), PASSWORD));

    QStringList arguments { "read", "-n", "5", "--publish", url(QStringLiteral("alice@")) };
    QProcessEnvironment environment;
    if (fromFile) {
        const QString path = m_dir->filePath(QStringLiteral("password"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PASSWORD.toUtf8() + '\n');
        file.close();
        arguments << "--password-file" << path;
    } else {
        environment.insert(QStringLiteral("VELMORA_MQTT_PASSWORD"), PASSWORD);
    }
    const Finished done = run(arguments, environment);
    QVERIFY2(done.exitCode == 0, done.err.constData());
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(READINGS).size(), 5, TIMEOUT_MS);
    QVERIFY(!logText().contains(PASSWORD));
}

void TestCliPublish::lastWillSaysOfflineWhenTheToolDies()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), STATUS));
    QProcess process;
    start(process, { "read", "--publish", url() });
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(STATUS).size(), 1, TIMEOUT_MS);
    QCOMPARE(stateOf(subscriber.payloads(STATUS)[0]), "online");
    process.kill();
    QVERIFY(process.waitForFinished(TIMEOUT_MS));
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(STATUS).size(), 2, TIMEOUT_MS);
    const QJsonObject will = QJsonDocument::fromJson(subscriber.payloads(STATUS)[1]).object();
    QCOMPARE(will.value("state").toString(), "offline");
    QCOMPARE(will.value("serial_number").toInteger(), 1042);
}

void TestCliPublish::tlsWithThePrivateCa()
{
    m_broker->setTls({ m_certificates.caFile(), m_certificates.certificateFile("loopback"),
        m_certificates.keyFile("loopback") });
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), READINGS, {}, {}, m_certificates.caFile()));
    const QString address = QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker->port());

    const Finished verified
        = run({ "read", "-n", "5", "--publish", address, "--cafile", m_certificates.caFile() });
    QVERIFY2(verified.exitCode == 0, verified.err.constData());
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(READINGS).size(), 5, TIMEOUT_MS);

    // Without the CA the broker is a stranger.
    const Finished unverified = run({ "read", "-n", "5", "--publish", address });
    QVERIFY2(unverified.exitCode == 1, unverified.err.constData());
    QVERIFY2(unverified.err.contains("could not be verified")
            && unverified.err.contains("certificate verify failed"),
        unverified.err.constData());
}

void TestCliPublish::fileThatIsNoSmallRegularFileIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");

    const QString notRegular = QStringLiteral("it is not a regular file");
    QTest::newRow("FIFO as CA file") << "--cafile"
                                     << "fifo" << notRegular;
    QTest::newRow("FIFO as password file") << "--password-file"
                                           << "fifo" << notRegular;
    QTest::newRow("endless device as password file") << "--password-file"
                                                     << "/dev/zero" << notRegular;
    QTest::newRow("password file beyond the bound") << "--password-file"
                                                    << "huge"
                                                    << "it is larger than 64 KiB";
    QTest::newRow("CA file beyond the bound") << "--cafile"
                                              << "huge"
                                              << "it is larger than 4 MiB";
}

// Neither waits for a FIFO's writer, which would leave the tool deaf to SIGINT and
// SIGTERM, nor reads without bound.
void TestCliPublish::fileThatIsNoSmallRegularFileIsRefusedAtOnce()
{
    QFETCH(QString, option);
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QString path = kind.startsWith(u'/') ? kind : m_dir->filePath(kind);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("huge")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(64 * 1024 * 1024));
    }
    const QString address = option == QLatin1String("--cafile")
        ? QStringLiteral("mqtts://127.0.0.1:1")
        : QStringLiteral("mqtt://alice@127.0.0.1:1");

    QProcess process;
    start(process, { "read", "-n", "5", "--publish", address, option, path });
    const bool ended = process.waitForFinished(60000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    QVERIFY2(ended, "the tool waited on the file");
    QCOMPARE(process.exitCode(), 1);
    const QString what = option == QLatin1String("--cafile") ? QStringLiteral("CA file")
                                                             : QStringLiteral("password file");
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
        "velmora-cli: Cannot read the " + what + " " + path + ": " + problem + '\n');
}

QTEST_GUILESS_MAIN(TestCliPublish)
#include "tst_clipublish.moc"
