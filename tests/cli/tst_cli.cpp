#include "SiPM.h"
#include "StrictTest.h"
#include "VirtualPhotodetector.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QByteArray CSV_HEADER = "time,elapsed_s,raw_count,count,temperature_c,event\r\n";

struct Finished
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// The lines of a CSV output after its header, when every one of them is a whole row;
// otherwise what is wrong.
struct Rows
{
    QList<QByteArray> lines;
    QString problem;
};

Rows rowsOf(const QByteArray &csv)
{
    if (!csv.startsWith(CSV_HEADER))
        return { {}, QStringLiteral("no header in: ") + QString::fromLatin1(csv.left(200)) };
    const QByteArray body = csv.mid(CSV_HEADER.size());
    if (!body.isEmpty() && !body.endsWith("\r\n"))
        return { {}, QStringLiteral("a torn last row") };
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d,"
                       "\\d+\\.\\d{3},-?\\d+,-?\\d+,-?\\d+\\.\\d{2,},\\r$"));
    Rows rows;
    for (const QByteArray &line : body.split('\n')) {
        if (line.isEmpty())
            continue;
        if (!form.match(QString::fromLatin1(line)).hasMatch())
            return { {}, QStringLiteral("not a row: ") + QString::fromLatin1(line) };
        rows.lines << line;
    }
    return rows;
}

// A CSV row of read split into its six fields; the event field of an event row keeps
// its CSV quotes.
QStringList fieldsOf(const QByteArray &line)
{
    const QString text = QString::fromUtf8(line).chopped(line.endsWith('\r') ? 1 : 0);
    QStringList fields = text.split(QLatin1Char(','));
    while (fields.size() > 6)
        fields[5] += QLatin1Char(',') + fields.takeAt(6);
    return fields;
}

QList<QStringList> csvRowsOf(const QByteArray &csv)
{
    QList<QStringList> rows;
    for (const QByteArray &line : csv.mid(CSV_HEADER.size()).split('\n')) {
        if (!line.isEmpty())
            rows << fieldsOf(line);
    }
    return rows;
}

QStringList countReplies(int first, int count)
{
    QStringList replies;
    for (int i = 0; i < count; ++i)
        replies << QStringLiteral("<read %1>").arg(first + i);
    return replies;
}

QStringList linesOf(const QByteArray &text)
{
    return QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCli : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void helpOfEveryCommand_data();
    void helpOfEveryCommand();
    void badArgumentsSendNothing_data();
    void badArgumentsSendNothing();
    void listsTheSimulatedDetector();
    void listsTwoDetectors();
    void readCountWritesThatManyRows();
    void readDurationEndsByItself();
    void readEndsCleanlyOnSignal_data();
    void readEndsCleanlyOnSignal();
    void readToFile_data();
    void readToFile();
    void existingFileNeedsOverwrite();
    void fileErrorEndsWithOneLine_data();
    void fileErrorEndsWithOneLine();
    void setThenGetRoundTrips_data();
    void setThenGetRoundTrips();
    void getReadings();
    void zeroPrintsTheNewBaseline();
    void noDetector();
    void twoDetectorsNeedAPort();
    void silentDetector_data();
    void silentDetector();
    void lostDetectorEndsTheReading();
    void reconnectReadsOnWithTheSameDetector();
    void reconnectGivesUpAfterItsTime();
    void markersFromStandardInput();
    void markersInJsonLines();
    void unreadableRepliesEndTheReading();
    void logsToItsOwnFile();

private:
    // Starts the tool with its temporary folder in the test's and with the extra
    // ports given (none unless given).
    void start(QProcess &process, const QStringList &arguments, const QStringList &extraPorts = {});
    Finished run(const QStringList &arguments, const QStringList &extraPorts = {});
    std::unique_ptr<VirtualPhotodetector> makeSimulator(qint64 serialNumber = 1042);
    QString port() const { return m_simulator->portName(); }
    QString logText() const
    {
        return QString::fromUtf8(contentOf(m_dir->filePath("Tavrin Velmora CLI.log")));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualPhotodetector> m_simulator;
};

void TestCli::init()
{
    StrictTest::init();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_simulator = makeSimulator();
    QVERIFY(m_simulator->isValid());
}

void TestCli::cleanup()
{
    m_simulator.reset();
    m_dir.reset();
}

std::unique_ptr<VirtualPhotodetector> TestCli::makeSimulator(qint64 serialNumber)
{
    VirtualPhotodetector::Identity identity;
    identity.serialNumber = serialNumber;
    auto simulator = std::make_unique<VirtualPhotodetector>(identity);
    simulator->setZeroDuration(50ms);
    return simulator;
}

void TestCli::start(QProcess &process, const QStringList &arguments, const QStringList &extraPorts)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_dir->path());
    environment.remove(QStringLiteral("VELMORA_EXTRA_PORTS"));
    if (!extraPorts.isEmpty())
        environment.insert(
            QStringLiteral("VELMORA_EXTRA_PORTS"), extraPorts.join(QLatin1Char(',')));
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("VELMORA_CLI"), arguments);
    QVERIFY2(process.waitForStarted(30000), qPrintable(process.errorString()));
}

Finished TestCli::run(const QStringList &arguments, const QStringList &extraPorts)
{
    QProcess process;
    start(process, arguments, extraPorts);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    return { process.exitCode(), process.exitStatus(), process.readAllStandardOutput(),
        process.readAllStandardError() };
}

void TestCli::helpOfEveryCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("usage");

    QTest::newRow("tool") << QStringList { "--help" } << "velmora-cli [options] <command>";
    QTest::newRow("help before the command")
        << QStringList { "--help", "read" } << "velmora-cli read [options]";
    QTest::newRow("list") << QStringList { "list", "--help" } << "velmora-cli list [options]";
    QTest::newRow("read") << QStringList { "read", "--help" } << "velmora-cli read [options]";
    QTest::newRow("get") << QStringList { "get", "-h" } << "velmora-cli get [options] <setting>";
    QTest::newRow("set") << QStringList { "set", "--help" }
                         << "velmora-cli set [options] <setting> <value>";
    QTest::newRow("zero") << QStringList { "zero", "--help" } << "velmora-cli zero [options]";
}

void TestCli::helpOfEveryCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, usage);
    const Finished done = run(arguments);
    QCOMPARE(done.exitCode, 0);
    QVERIFY2(done.out.startsWith("Usage: " + usage.toLatin1()), done.out.constData());
    QVERIFY(done.err.isEmpty());
}

void TestCli::badArgumentsSendNothing_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no command") << QStringList {};
    QTest::newRow("unknown command") << QStringList { "measure" };
    QTest::newRow("unknown option") << QStringList { "read", "--fast" };
    QTest::newRow("option of another command") << QStringList { "get", "--json", "baseline" };
    QTest::newRow("count zero") << QStringList { "read", "--count", "0" };
    QTest::newRow("count not a number") << QStringList { "read", "--count", "many" };
    QTest::newRow("duration negative") << QStringList { "read", "--duration", "-1" };
    QTest::newRow("count and duration") << QStringList { "read", "-n", "5", "-d", "1" };
    QTest::newRow("output of another type") << QStringList { "read", "--output", "run.dat" };
    QTest::newRow("argument to read") << QStringList { "read", "now" };
    QTest::newRow("get nothing") << QStringList { "get" };
    QTest::newRow("get unknown") << QStringList { "get", "gain" };
    QTest::newRow("set without value") << QStringList { "set", "baseline" };
    QTest::newRow("set reading") << QStringList { "set", "temperature", "20" };
    QTest::newRow("baseline above range") << QStringList { "set", "baseline", "10001" };
    QTest::newRow("baseline below range") << QStringList { "set", "baseline", "-10001" };
    QTest::newRow("baseline not whole") << QStringList { "set", "baseline", "1.5" };
    QTest::newRow("precision 0") << QStringList { "set", "precision", "0" };
    QTest::newRow("precision 4") << QStringList { "set", "precision", "4" };
    QTest::newRow("tcomp yes") << QStringList { "set", "tcomp", "yes" };
    QTest::newRow("zero with argument") << QStringList { "zero", "now" };
    QTest::newRow("reconnect zero") << QStringList { "read", "--reconnect", "0" };
    QTest::newRow("reconnect not a number") << QStringList { "read", "--reconnect", "soon" };
}

void TestCli::badArgumentsSendNothing()
{
    QFETCH(QStringList, arguments);
    const Finished done = run(arguments + QStringList { "--port", port() });
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 2);
    QVERIFY(done.out.isEmpty());
    QVERIFY(!done.err.isEmpty());
    QCOMPARE(m_simulator->bytesReceived(), QByteArray());
}

void TestCli::listsTheSimulatedDetector()
{
    const Finished plain = run({ "--simulate", "list" });
    QCOMPARE(plain.exitCode, 0);
    const QStringList lines = linesOf(plain.out);
    QCOMPARE(lines.size(), 1);
    const QStringList fields = lines[0].split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 4);
    QVERIFY(fields[0].startsWith(QLatin1String("/dev/")));
    QCOMPARE(fields.mid(1), QStringList({ "SIPM-A1", "1042", "1.2.0" }));

    const Finished json = run({ "list", "--json", "--simulate" });
    QCOMPARE(json.exitCode, 0);
    const QJsonArray list = QJsonDocument::fromJson(json.out).array();
    QCOMPARE(list.size(), 1);
    const QJsonObject device = list[0].toObject();
    QVERIFY(device[QStringLiteral("port")].toString().startsWith(QLatin1String("/dev/")));
    QCOMPARE(device[QStringLiteral("product_id")].toString(), QStringLiteral("SIPM-A1"));
    QCOMPARE(device[QStringLiteral("serial_number")].toInteger(), 1042);
    QCOMPARE(device[QStringLiteral("firmware")].toString(), QStringLiteral("1.2.0"));
}

void TestCli::listsTwoDetectors()
{
    const auto second = makeSimulator(2077);
    const Finished done = run({ "list" }, { port(), second->portName() });
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(linesOf(done.out),
        QStringList(
            { port() + "\tSIPM-A1\t1042\t1.2.0", second->portName() + "\tSIPM-A1\t2077\t1.2.0" }));

    const Finished none = run({ "list", "--json" });
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(none.out).array().size(), 0);
}

void TestCli::readCountWritesThatManyRows()
{
    const Finished done = run({ "--simulate", "read", "--count", "100" });
    QCOMPARE(done.exitCode, 0);
    QVERIFY2(done.err.isEmpty(), done.err.constData());
    const Rows rows = rowsOf(done.out);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    QCOMPARE(rows.lines.size(), 100);
}

void TestCli::readDurationEndsByItself()
{
    const Finished done = run({ "--port", port(), "read", "--duration", "1" });
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 0);
    const Rows rows = rowsOf(done.out);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    QVERIFY(!rows.lines.isEmpty());
    // Each row is one "<read>" and one "<temp?>"; at most the cycle under way at the
    // end went unreported.
    QVERIFY(m_simulator->commandsReceived().count("<read>") - rows.lines.size() <= 1);
}

void TestCli::readEndsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("output");

    QTest::newRow("SIGINT to standard output") << int(SIGINT) << "";
    QTest::newRow("SIGTERM to standard output") << int(SIGTERM) << "";
    QTest::newRow("SIGINT to a file") << int(SIGINT) << "run.csv";
}

// The duration is far longer than the test, so only the signal can end the reading.
void TestCli::readEndsCleanlyOnSignal()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, output);
    QStringList arguments { "--port", port(), "read", "--duration", "600" };
    if (!output.isEmpty())
        arguments << "--output" << m_dir->filePath(output);

    QProcess process;
    start(process, arguments);
    QTRY_VERIFY_WITH_TIMEOUT(m_simulator->commandsReceived().count("<temp?>") >= 20, 30000);
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), signalNumber) == 0);
    QVERIFY(process.waitForFinished(30000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    const QByteArray csv
        = output.isEmpty() ? process.readAllStandardOutput() : contentOf(m_dir->filePath(output));
    const Rows rows = rowsOf(csv);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    QVERIFY(rows.lines.size() >= 20);
    // Every reading the task emitted became a row.
    QVERIFY2(logText().contains(QStringLiteral("Read %1 rows").arg(rows.lines.size())),
        qPrintable(logText()));
    QVERIFY(logText().contains(QStringLiteral("Stopping on signal %1").arg(signalNumber)));
}

void TestCli::readToFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<bool>("header");

    QTest::newRow("csv") << "run.csv" << QByteArray(",") << QByteArray("\r\n") << true;
    QTest::newRow("text") << "run.txt" << QByteArray("\t") << QByteArray("\n") << false;
}

void TestCli::readToFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, separator);
    QFETCH(QByteArray, lineEnd);
    QFETCH(bool, header);
    const QString path = m_dir->filePath(name);
    const Finished done = run({ "--port", port(), "read", "-n", "50", "-o", path });
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(done.out, QByteArray());

    QString content = QString::fromLatin1(contentOf(path));
    QCOMPARE(content.startsWith(QLatin1String(CSV_HEADER)), header);
    if (header)
        content.remove(0, CSV_HEADER.size());
    QVERIFY(content.endsWith(QLatin1String(lineEnd)));
    QStringList lines = content.split(QLatin1String(lineEnd));
    lines.removeLast();
    QCOMPARE(lines.size(), 50);
    for (const QString &line : std::as_const(lines)) {
        QCOMPARE(line.count(QLatin1String(separator)), 5);
        QVERIFY(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    }
}

void TestCli::existingFileNeedsOverwrite()
{
    const QString path = m_dir->filePath("run.csv");
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep me\n");
    existing.close();

    const Finished refused = run({ "--port", port(), "read", "-n", "5", "-o", path });
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(linesOf(refused.err).size(), 1);
    QVERIFY(refused.err.contains("--overwrite"));
    QCOMPARE(contentOf(path), QByteArray("keep me\n"));
    QVERIFY(!m_simulator->commandsReceived().contains("<read>"));

    const Finished replaced
        = run({ "--port", port(), "read", "-n", "5", "-o", path, "--overwrite" });
    QCOMPARE(replaced.exitCode, 0);
    const Rows rows = rowsOf(contentOf(path));
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    QCOMPARE(rows.lines.size(), 5);
}

void TestCli::fileErrorEndsWithOneLine_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("missing folder") << "missing/run.csv";
    QTest::newRow("through a regular file") << "plain/run.csv";
}

void TestCli::fileErrorEndsWithOneLine()
{
    QFETCH(QString, output);
    QFile plain(m_dir->filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    const Finished done
        = run({ "--port", port(), "read", "-n", "5", "-o", m_dir->filePath(output) });
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 1);
    QCOMPARE(linesOf(done.err).size(), 1);
    QVERIFY2(done.err.contains(m_dir->filePath(output).toLocal8Bit()), done.err.constData());
    QVERIFY(logText().contains(QStringLiteral("FileAccessError")));
}

void TestCli::setThenGetRoundTrips_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");

    QTest::newRow("baseline below zero") << "baseline"
                                         << "-150";
    QTest::newRow("baseline at the top") << "baseline"
                                         << "10000";
    QTest::newRow("tcomp on") << "tcomp"
                              << "on";
    QTest::newRow("tcomp off") << "tcomp"
                               << "off";
    QTest::newRow("precision 1") << "precision"
                                 << "1";
    QTest::newRow("precision 3") << "precision"
                                 << "3";
}

void TestCli::setThenGetRoundTrips()
{
    QFETCH(QString, setting);
    QFETCH(QString, value);
    const Finished set = run({ "set", setting, value, "--port", port() });
    QCOMPARE(set.exitCode, 0);
    QVERIFY2(set.err.isEmpty(), set.err.constData());

    const Finished get = run({ "--port", port(), "get", setting });
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.out, value.toLatin1() + '\n');
    if (setting == QLatin1String("baseline"))
        QCOMPARE(m_simulator->baseline(), value.toInt());
    else if (setting == QLatin1String("tcomp"))
        QCOMPARE(m_simulator->tempCompensation(), value == QLatin1String("on"));
    else
        QCOMPARE(m_simulator->precision(), value.toInt());
}

void TestCli::getReadings()
{
    const Finished temperature = run({ "get", "temperature", "--port", port() });
    QCOMPARE(temperature.exitCode, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d{2,}\\n$"))
                 .match(QString::fromLatin1(temperature.out))
                 .hasMatch(),
        temperature.out.constData());

    const Finished firmware = run({ "get", "firmware", "--port", port() });
    QCOMPARE(firmware.exitCode, 0);
    QCOMPARE(firmware.out, QByteArray("1.2.0\n"));
}

void TestCli::zeroPrintsTheNewBaseline()
{
    const Finished done = run({ "--port", port(), "zero" });
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(done.out, QByteArray::number(m_simulator->baseline()) + '\n');
    QVERIFY(m_simulator->commandsReceived().contains("<zero>"));
}

void TestCli::noDetector()
{
    const Finished done = run({ "read", "--count", "5" });
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 1);
    QCOMPARE(done.out, QByteArray());
    QCOMPARE(linesOf(done.err).size(), 1);
    QVERIFY2(done.err.contains("No photodetector found"), done.err.constData());
}

void TestCli::twoDetectorsNeedAPort()
{
    const auto second = makeSimulator(2077);
    const Finished done = run({ "read", "--count", "5" }, { port(), second->portName() });
    QCOMPARE(done.exitCode, 2);
    QCOMPARE(done.out, QByteArray());
    QVERIFY2(
        done.err.contains(port().toLatin1()) && done.err.contains(second->portName().toLatin1()),
        done.err.constData());
    QVERIFY(!m_simulator->commandsReceived().contains("<read>"));
    QVERIFY(!second->commandsReceived().contains("<read>"));

    const Finished chosen = run(
        { "read", "--count", "5", "--port", second->portName() }, { port(), second->portName() });
    QCOMPARE(chosen.exitCode, 0);
    QCOMPARE(rowsOf(chosen.out).lines.size(), 5);
    QVERIFY(!m_simulator->commandsReceived().contains("<read>"));
}

void TestCli::silentDetector_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("searched");

    QTest::newRow("found by the search") << QStringList { "read", "-n", "5" } << true;
    QTest::newRow("read on its port") << QStringList { "read", "-n", "5", "--port" } << false;
    QTest::newRow("get on its port") << QStringList { "get", "baseline", "--port" } << false;
}

// Ends after one reply time-out of the driver's 5 s; the bound leaves room for a
// loaded machine.
void TestCli::silentDetector()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, searched);
    m_simulator->setFault(VirtualPhotodetector::Fault::Silent);
    if (!searched)
        arguments << port();

    QElapsedTimer clock;
    clock.start();
    const Finished done = run(arguments, searched ? QStringList { port() } : QStringList {});
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 1);
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(linesOf(done.err).size(), 1);
    QVERIFY(!m_simulator->commandsReceived().contains("<read>"));
}

void TestCli::lostDetectorEndsTheReading()
{
    m_simulator->vanishAfter(40);
    const Finished done = run({ "--port", port(), "read" });
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 1);
    QCOMPARE(linesOf(done.err).size(), 1);
    QVERIFY2(done.err.contains(port().toLatin1()), done.err.constData());
    const Rows rows = rowsOf(done.out);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    QVERIFY(rows.lines.size() >= 10);
}

// The detector goes away and comes back on a port that was not there before, beside a
// detector with another serial number: the rows go on from the same detector, its
// settings restored, with the gap marked and --count counting readings only.
void TestCli::reconnectReadsOnWithTheSameDetector()
{
    {
        SiPM detector(port());
        detector.setBaseline(-150);
        detector.setPrecision(3);
        detector.setTempCompensation(true);
    }
    m_simulator->queueReplies(QStringLiteral("read"), countReplies(1001, 5000));
    const auto other = makeSimulator(2002);
    const auto back = makeSimulator(1042);
    QVERIFY(other->isValid() && back->isValid());
    back->queueReplies(QStringLiteral("read"), countReplies(5001, 5000));
    // Ports that appear when the detectors are plugged in, as a new device node would.
    const QString otherPort = m_dir->filePath(QStringLiteral("ttyOther"));
    const QString backPort = m_dir->filePath(QStringLiteral("ttyBack"));

    QProcess process;
    start(process, { "read", "--reconnect", "30", "--count", "200" },
        { port(), otherPort, backPort });
    QTRY_VERIFY_WITH_TIMEOUT(m_simulator->commandsReceived().count("<read>") >= 20, 30000);
    m_simulator->vanishAfter(0);
    QTRY_VERIFY_WITH_TIMEOUT(m_simulator->hasVanished(), 30000);
    QVERIFY(QFile::link(other->portName(), otherPort));
    QVERIFY(QFile::link(back->portName(), backPort));
    QVERIFY(process.waitForFinished(60000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0, err.constData());
    const QByteArray out = process.readAllStandardOutput();
    QVERIFY(out.startsWith(CSV_HEADER));
    const QList<QStringList> rows = csvRowsOf(out);
    QStringList events;
    QList<int> counts;
    for (const QStringList &row : rows) {
        QCOMPARE(row.size(), 6);
        if (row.at(5).isEmpty())
            counts << row.at(2).toInt();
        else
            events << row.at(5);
    }
    QCOMPARE(counts.size(), 200);
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0), "detector lost");
    QVERIFY2(QRegularExpression(QStringLiteral("^reconnected after \\d+\\.\\d s$"))
                 .match(events.at(1))
                 .hasMatch(),
        qPrintable(events.at(1)));
    // The gap's rows stand between the last reading of one side and the first of the other.
    qsizetype beforeGap = 0;
    while (rows.at(beforeGap).at(5).isEmpty())
        ++beforeGap;
    QVERIFY(beforeGap >= 20);
    QCOMPARE(rows.at(beforeGap + 1).at(5), events.at(1));
    for (qsizetype i = 0; i < counts.size(); ++i)
        QCOMPARE(counts.at(i), i < beforeGap ? 1001 + int(i) : 5001 + int(i - beforeGap));
    QCOMPARE(back->baseline(), -150);
    QCOMPARE(back->precision(), 3);
    QVERIFY(back->tempCompensation());
    QCOMPARE(other->commandsReceived().count("<read>"), 0);
    QVERIFY(other->commandsReceived().count("<serial?>") >= 1);
}

void TestCli::reconnectGivesUpAfterItsTime()
{
    QProcess process;
    start(process, { "--port", port(), "read", "--reconnect", "1.5" });
    QTRY_VERIFY_WITH_TIMEOUT(m_simulator->commandsReceived().count("<read>") >= 5, 30000);
    m_simulator->vanishAfter(0);
    QVERIFY(process.waitForFinished(60000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(linesOf(err).size(), 1);
    QVERIFY2(err.contains(port().toLatin1()), err.constData());
    const QList<QStringList> rows = csvRowsOf(process.readAllStandardOutput());
    QVERIFY(rows.size() >= 6);
    QCOMPARE(rows.last().mid(2), QStringList({ "", "", "", "detector lost" }));
}

// Each line of standard input is a marker with its own row; --count counts readings.
void TestCli::markersFromStandardInput()
{
    m_simulator->setReplyDelay(5ms);
    QProcess process;
    start(process, { "--port", port(), "read", "--count", "40", "--markers-from-stdin" });
    process.write("sample in\n");
    process.write("lamp off, shutter \"closed\"\r\n");
    process.write("\n");
    process.write("a\tb");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));

    QCOMPARE(process.exitCode(), 0);
    QStringList events;
    int readings = 0;
    for (const QStringList &row : csvRowsOf(process.readAllStandardOutput())) {
        if (row.at(5).isEmpty()) {
            ++readings;
            continue;
        }
        QCOMPARE(row.mid(2, 3), QStringList({ "", "", "" }));
        events << row.at(5);
    }
    QCOMPARE(readings, 40);
    QCOMPARE(events,
        QStringList({ "marker 1: sample in", "\"marker 2: lamp off, shutter \"\"closed\"\"\"",
            "marker 3", "marker 4: a b" }));
}

// Ends once no reply has given a value for three of the driver's 5 s read time-outs.
void TestCli::unreadableRepliesEndTheReading()
{
    m_simulator->setReply(QStringLiteral("read"), QStringLiteral("<read 1e3>"));
    const Finished done = run({ "--port", port(), "read", "--count", "5" });
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 1);
    QCOMPARE(linesOf(done.err).size(), 1);
    QVERIFY2(done.err.contains(
                 "replies of the photodetector at " + port().toLatin1() + " cannot be read"),
        done.err.constData());
    // The header at most: no row.
    QVERIFY2(linesOf(done.out).size() <= 1, done.out.constData());
}

// A marker is an object of its own, and seq goes on numbering the readings alone.
void TestCli::markersInJsonLines()
{
    m_simulator->setReplyDelay(5ms);
    QProcess process;
    start(process,
        { "--port", port(), "read", "--count", "10", "--format", "jsonl", "--markers-from-stdin" });
    process.write("lamp \"on\"\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    QList<qint64> seqs;
    QStringList events;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        if (object.contains("event")) {
            QVERIFY(!object.contains("seq") && !object.contains("raw_count"));
            events << object.value("event").toString();
        } else {
            seqs << object.value("seq").toInteger();
        }
    }
    QCOMPARE(events, QStringList({ "marker 1: lamp \"on\"" }));
    QCOMPARE(seqs, QList<qint64>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
}

void TestCli::logsToItsOwnFile()
{
    const QString debugRecord = QStringLiteral(" - DEBUG - Initialising PdControlThread");
    const Finished quiet = run({ "--port", port(), "read", "-n", "3" });
    QCOMPARE(quiet.exitCode, 0);
    QVERIFY(
        logText().contains(QStringLiteral(" - cli - INFO - Using the photodetector at ") + port()));
    QVERIFY(!logText().contains(debugRecord));

    const Finished debug = run({ "--port", port(), "read", "-n", "3", "--debug" });
    QCOMPARE(debug.exitCode, 0);
    QVERIFY(logText().contains(debugRecord));
    QVERIFY(!QFile::exists(m_dir->filePath("Tavrin Velmora.log")));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
