/*
 * Runs the command-line tool as a child process against simulated photodetectors on their own
 * ports and checks its exit codes, standard output, standard error, output files and log. init
 * makes a fresh folder and one simulator per test, and cleanup destroys both, so each test starts
 * from nothing received and no files. run starts the tool and waits for it to end. Tests that
 * signal it, feed its standard input or watch it while it runs use start with their own QProcess.
 * rowsOf checks the CSV form row by row, and fieldRowsOf splits rows into six fields for checks on
 * single columns.
 */
#include "CliProcess.h"
#include "PseudoTerminal.h"
#include "SiPM.h"
#include "StrictTest.h"
#include "VirtualPhotodetector.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The header line of the CSV form; rowsOf and fieldRowsOf skip it by its length plus the line end.
const QByteArray CSV_HEADER = "time,elapsed_s,raw_count,count,temperature_c,event";
// Standard output has the shell's line ends; files keep those of the CSV form.
const QByteArray PIPED = "\n";
// Passed as lineEnd to rowsOf for files written with --output.
const QByteArray IN_FILE = "\r\n";

using Finished = CliProcess::Finished;

// The lines of a CSV output after its header, when every one of them is a whole row;
// otherwise what is wrong. Readings and event rows apart, each in its order.
struct Rows
{
    // Reading rows, in order and without their line end.
    QList<QByteArray> lines;
    // The event field of each event row, with its CSV quotes; the rows that say which
    // detector and settings the readings come from stand apart.
    QStringList events;
    // Event fields of the settings rows, in order.
    QStringList settings;
    // Empty when every line parsed. Otherwise it says what failed and the three lists are left
    // empty.
    QString problem;
};

// The rows that name the detector and its settings, at the start and at each change.
bool isSettingsRow(const QString &event)
{
    // Anchored at both ends, so a marker that only contains one of these phrases still counts as
    // an event.
    static const QRegularExpression settings(
        QStringLiteral("^(detector \\S+ \\(firmware \\S+\\)|precision \\d|baseline "
                       "-?\\d+|temperature compensation "
                       "(on|off)|zeroed: baseline -?\\d+)$"));
    return settings.match(event).hasMatch();
}

Rows rowsOf(const QByteArray &csv, const QByteArray &lineEnd = PIPED)
{
    // Header and line end must open the output; the first 200 bytes go into the problem to show
    // what came instead.
    if (!csv.startsWith(CSV_HEADER + lineEnd))
        return { {}, {}, {},
            QStringLiteral("no header in: ") + QString::fromLatin1(csv.left(200)) };
    const QByteArray body = csv.mid(CSV_HEADER.size() + lineEnd.size());
    // An output cut inside a row would not end in the line end. A body that is empty because only
    // the header came is accepted.
    if (!body.isEmpty() && !body.endsWith(lineEnd))
        return { {}, {}, {}, QStringLiteral("a torn last row") };
    // Each row starts with a timestamp with milliseconds and a UTC offset, then the elapsed
    // seconds with three decimals.
    static const QString time = QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d,\\d+\\.\\d{3},");
    // A reading: raw_count and count as integers, a temperature with at least two decimals and an
    // empty event field.
    static const QRegularExpression reading(
        time + QStringLiteral("-?\\d+,-?\\d+,-?\\d+\\.\\d{2,},$"));
    // An event: empty count and temperature fields, then a non-empty event field that keeps its
    // CSV quotes.
    static const QRegularExpression event(time + QStringLiteral(",,,(.+)$"));
    Rows rows;
    for (const QByteArray &line : body.split('\n')) {
        if (line.isEmpty())
            continue;
        // With IN_FILE, every line must still end in '\r' after splitting at '\n'. A line that
        // lacks it fails the check below as not a row.
        const bool endsInFile = lineEnd == IN_FILE && line.endsWith('\r');
        const QByteArray row = endsInFile ? line.chopped(1) : line;
        const QString text = QString::fromUtf8(row);
        const QRegularExpressionMatch isEvent = event.match(text);
        if ((lineEnd == IN_FILE) != endsInFile
            || !(isEvent.hasMatch() || reading.match(text).hasMatch()))
            return { {}, {}, {}, QStringLiteral("not a row: ") + QString::fromUtf8(line) };
        // isSettingsRow sorts event rows from settings rows; both lists keep the order in which
        // the rows appeared.
        if (isEvent.hasMatch())
            (isSettingsRow(isEvent.captured(1)) ? rows.settings : rows.events)
                << isEvent.captured(1);
        else
            rows.lines << row;
    }
    return rows;
}

// The rows of read's output split into their six fields: CSV after its header (the
// event field keeps its CSV quotes), or the tab-separated text form.
QList<QStringList> fieldRowsOf(
    const QByteArray &content, const QByteArray &lineEnd = PIPED, char separator = ',')
{
    // Only the CSV form has a header to skip; the tab-separated form starts straight with rows.
    const QByteArray body
        = separator == ',' ? content.mid(CSV_HEADER.size() + lineEnd.size()) : content;
    QList<QStringList> rows;
    for (const QByteArray &line : body.split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList fields = QString::fromUtf8(line.chopped(line.endsWith('\r') ? 1 : 0))
                                 .split(QLatin1Char(separator));
        // An event field holding the separator was split into extra parts, and joining them back
        // restores it. For 7 parts p0…p6, field 5 becomes p5 + separator + p6.
        while (fields.size() > 6)
            fields[5] += QLatin1Char(separator) + fields.takeAt(6);
        rows << fields;
    }
    return rows;
}

// The replies the simulator gives to successive reads, counting up from first: countReplies(1001,
// 3) gives "<read 1001>", "<read 1002>" and "<read 1003>".
QStringList countReplies(int first, int count)
{
    QStringList replies;
    for (int i = 0; i < count; ++i)
        replies << QStringLiteral("<read %1>").arg(first + i);
    return replies;
}

QStringList linesOf(const QByteArray &text)
{
    // Empty lines are dropped, so a final line end adds no line to the count.
    return QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened, including one that does not exist, reads as empty.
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
    void manualHoldsEveryCommand();
    void badArgumentsSendNothing_data();
    void badArgumentsSendNothing();
    void listsTheSimulatedDetector();
    void listsTwoDetectors();
    void listsAProductIdWithBlanksAndColonsWhole_data();
    void listsAProductIdWithBlanksAndColonsWhole();
    void readCountWritesThatManyRows();
    void readDurationEndsByItself();
    void readEndsCleanlyOnSignal_data();
    void readEndsCleanlyOnSignal();
    void readIntoAPipeNobodyReads_data();
    void readIntoAPipeNobodyReads();
    void readerGoingAwayEndsWithSigpipe();
    void progressOnATerminal_data();
    void progressOnATerminal();
    void readToFile_data();
    void readToFile();
    void existingFileNeedsOverwrite();
    void outputNeverFollowsALink_data();
    void outputNeverFollowsALink();
    void fullFileEndsTheReading();
    void fileErrorEndsWithOneLine_data();
    void fileErrorEndsWithOneLine();
    void setThenGetRoundTrips_data();
    void setThenGetRoundTrips();
    void setAnsweredWithAnotherValueFails_data();
    void setAnsweredWithAnotherValueFails();
    void precisionByItsWord_data();
    void precisionByItsWord();
    void getReadings();
    void zeroPrintsTheNewBaseline();
    void noDetector();
    void twoDetectorsNeedAPort();
    void silentDetector_data();
    void silentDetector();
    void lostDetectorEndsTheReading();
    void reconnectReadsOnWithTheSameDetector();
    void reconnectWaitEnds_data();
    void reconnectWaitEnds();
    void markersFromStandardInput_data();
    void markersFromStandardInput();
    void markersInJsonLines();
    void unreadableRepliesEndTheReading();
    void logsToItsOwnFile();

private:
    // Starts the tool with its temporary folder in the test's and with the extra
    // ports given (none unless given).
    void start(QProcess &process, const QStringList &arguments, const QStringList &extraPorts = {});
    // Waits up to 60 s for the tool to end and returns its exit status, exit code and both
    // outputs.
    Finished run(const QStringList &arguments, const QStringList &extraPorts = {});
    // Readings the simulator has answered in full: one "<temp?>" ends each.
    qsizetype readingsTaken() const
    {
        return m_simulator->commandsReceived().count(QStringLiteral("<temp?>"));
    }
    // The default serial number 1042 is the one the listing and reconnect tests expect.
    std::unique_ptr<VirtualPhotodetector> makeSimulator(qint64 serialNumber = 1042);
    QString port() const { return m_simulator->portName(); }
    QString logText() const
    {
        return QString::fromUtf8(contentOf(m_dir->filePath("Tavrin Velmora CLI.log")));
    }

    // Made afresh in init and destroyed in cleanup, so no test finds another test's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Replaced for each test, so its record of received commands and bytes starts empty.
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
    CliProcess::start(process, arguments, m_dir->path(), extraPorts);
}

Finished TestCli::run(const QStringList &arguments, const QStringList &extraPorts)
{
    QProcess process;
    start(process, arguments, extraPorts);
    return CliProcess::finish(process, std::chrono::milliseconds(60000));
}

void TestCli::helpOfEveryCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("usage");

    QTest::newRow("tool") << QStringList { "--help" } << "velmora-cli [options] <command>";
    // --help placed before the command still gives that command's usage.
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

// The manual page holds more than the top-level help: each command with its options,
// the file formats and the exit statuses.
void TestCli::manualHoldsEveryCommand()
{
    QProcess gunzip;
    // The manual is gzip-compressed; -dc writes it to standard output and leaves the file as it
    // is.
    gunzip.start(QStringLiteral("gzip"),
        { QStringLiteral("-dc"), qEnvironmentVariable("VELMORA_CLI_MANUAL") });
    QVERIFY(gunzip.waitForFinished(30000));
    QCOMPARE(gunzip.exitCode(), 0);
    const QString page = QString::fromUtf8(gunzip.readAllStandardOutput());

    // In the roff source, ".SS" heads a subsection, one for each command.
    for (const char *command : { "list", "read", "get", "set", "zero" })
        QVERIFY2(page.contains(QStringLiteral(".SS %1\n").arg(QLatin1String(command))), command);
    // Options are searched for as written in roff, with every hyphen escaped as \-.
    for (const char *option : { "\\-\\-markers\\-from\\-stdin", "\\-\\-overwrite",
             "\\-\\-reconnect", "\\-\\-json", "1 is low, 2 medium and 3 high" })
        QVERIFY2(page.contains(QLatin1String(option)), option);
    for (const char *section : { ".SH COMMANDS", ".SH \"FILE FORMATS\"", ".SH \"EXIT STATUS\"" })
        QVERIFY2(page.contains(QLatin1String(section)), section);
    // The exit status 141, in bold, is the one readerGoingAwayEndsWithSigpipe checks.
    QVERIFY(page.contains(QStringLiteral(".B 141\n")));
    QVERIFY(page.contains(QStringLiteral("time,elapsed_s,raw_count,count,temperature_c,event")));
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
    QTest::newRow("precision word unknown") << QStringList { "set", "precision", "max" };
    QTest::newRow("tcomp yes") << QStringList { "set", "tcomp", "yes" };
    QTest::newRow("zero with argument") << QStringList { "zero", "now" };
    QTest::newRow("reconnect zero") << QStringList { "read", "--reconnect", "0" };
    QTest::newRow("reconnect not a number") << QStringList { "read", "--reconnect", "soon" };
    QTest::newRow("empty port") << QStringList { "read", "--port", "" };
    QTest::newRow("empty port before the command")
        << QStringList { "--port", "", "get", "baseline" };
}

void TestCli::badArgumentsSendNothing()
{
    QFETCH(QStringList, arguments);
    // Every row gets the simulator's port, so a tool that failed to refuse the arguments would
    // talk to the simulator and bytesReceived would show it.
    const Finished done = run(arguments + QStringList { "--port", port() });
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    // Usage errors exit with 2, apart from the 1 that other tests expect for failures at run time.
    QCOMPARE(done.exitCode, 2);
    QVERIFY(done.out.isEmpty());
    QVERIFY(!done.err.isEmpty());
    // Not a single byte reached the simulator, not even a query.
    QCOMPARE(m_simulator->bytesReceived(), QByteArray());
}

void TestCli::listsTheSimulatedDetector()
{
    // --simulate is accepted before the command here and after it at the JSON run.
    const Finished plain = run({ "--simulate", "list" });
    QCOMPARE(plain.exitCode, 0);
    const QStringList lines = linesOf(plain.out);
    QCOMPARE(lines.size(), 1);
    // Tab-separated fields: port, product id, serial number and firmware.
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
    // Only the ports listed are searched; the listing is expected in the same order as the ports
    // given.
    const Finished done = run({ "list" }, { port(), second->portName() });
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(linesOf(done.out),
        QStringList(
            { port() + "\tSIPM-A1\t1042\t1.2.0", second->portName() + "\tSIPM-A1\t2077\t1.2.0" }));

    // With no ports to search, the JSON list is empty and the exit code is still 0.
    const Finished none = run({ "list", "--json" });
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(none.out).array().size(), 0);
}

void TestCli::listsAProductIdWithBlanksAndColonsWhole_data()
{
    QTest::addColumn<QString>("productId");
    QTest::newRow("blank") << "SIPM A1";
    QTest::newRow("colon") << "SIPM:A1";
    QTest::newRow("both") << "Lab 3: SIPM";
}

void TestCli::listsAProductIdWithBlanksAndColonsWhole()
{
    QFETCH(QString, productId);
    // Product ids with blanks or colons must come out as one tab-separated field.
    m_simulator->setIdentity({ productId, 1042, QStringLiteral("1.2.0") });
    const Finished done = run({ "list" }, { port() });
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(linesOf(done.out), QStringList { port() + "\t" + productId + "\t1042\t1.2.0" });
}

void TestCli::readCountWritesThatManyRows()
{
    // --simulate needs no port.
    const Finished done = run({ "--simulate", "read", "--count", "100" });
    QCOMPARE(done.exitCode, 0);
    QVERIFY2(done.err.isEmpty(), done.err.constData());
    const Rows rows = rowsOf(done.out);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    // Exactly 100 readings; the settings rows are not counted.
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
    // Waits for 20 finished readings, so there are rows to check before the signal arrives.
    QTRY_VERIFY_WITH_TIMEOUT(m_simulator->commandsReceived().count("<temp?>") >= 20, 30000);
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), signalNumber) == 0);
    QVERIFY(process.waitForFinished(30000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // A signal ends the tool as a normal exit with code 128 plus the signal number, 130 for SIGINT
    // and 143 for SIGTERM, not as a death by the signal, which would show as CrashExit.
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    // Nothing on standard error, so no line reports readings that were not written.
    QCOMPARE(process.readAllStandardError(), QByteArray());
    // Files take IN_FILE line ends, standard output the piped ones.
    const Rows rows = output.isEmpty() ? rowsOf(process.readAllStandardOutput())
                                       : rowsOf(contentOf(m_dir->filePath(output)), IN_FILE);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    QVERIFY(rows.lines.size() >= 20);
    // Every reading the task emitted became a row.
    QVERIFY2(logText().contains(QStringLiteral("Read %1 rows").arg(rows.lines.size())),
        qPrintable(logText()));
    // The log names the signal that stopped the reading.
    QVERIFY(logText().contains(QStringLiteral("Stopping on signal %1").arg(signalNumber)));
}

void TestCli::readIntoAPipeNobodyReads_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("markers");

    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, markers held back") << int(SIGINT) << true;
}

// Standard output is a pipe whose reader never reads. Once the pipe and the tool's
// queue are full, the measurement waits instead of piling up readings, and a signal
// still ends the tool, with the rows in the pipe whole and the rest reported. Marker
// lines then wait in standard input rather than in the tool.
void TestCli::readIntoAPipeNobodyReads()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, markers);
    // More rows than the tool queues; a measurement that never waits passes this bound
    // soon, or else never stops taking readings.
    constexpr qsizetype QUEUED_AT_MOST = 16384;
    int ends[2] = { -1, -1 };
    // The test holds both ends. The read end is not read until the tool has ended, so the pipe
    // fills up.
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    // Closes both ends on every way out of the test, a failed QVERIFY included.
    const auto closeEnds = qScopeGuard([&ends] {
        ::close(ends[0]);
        ::close(ends[1]);
    });

    QProcess process;
    // Runs in the child before exec: the write end becomes its standard output. The copy dup2
    // makes has no close-on-exec flag, so it survives exec while the original does not.
    process.setChildProcessModifier([out = ends[1]] { ::dup2(out, STDOUT_FILENO); });
    start(process,
        QStringList { "--port", port(), "read" }
            + (markers ? QStringList { "--markers-from-stdin" } : QStringList {}));
    // Full as the tool sees it: a writer would have to wait.
    const auto full = [&ends] {
        // A timeout of 0 returns at once, and a result of 0 means the write end is not writable.
        pollfd writable { ends[1], POLLOUT, 0 };
        return ::poll(&writable, 1, 0) == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(full(), 60000);
    // Many times what a pipe holds: a tool that took every line would empty the buffer.
    constexpr int MARKER_LINES = 50000;
    if (markers) {
        // process.write queues the lines in QProcess; bytesToWrite later counts what the child has
        // not taken.
        for (int i = 0; i < MARKER_LINES; ++i)
            process.write(QByteArray("step ") + QByteArray::number(i) + '\n');
    }

    // The readings finished when the pipe filled; those after it must stay within what the tool
    // can queue.
    const qsizetype whenFull = readingsTaken();
    qsizetype last = whenFull;
    QElapsedTimer watching;
    watching.start();
    QElapsedTimer unchanged;
    unchanged.start();
    // Waits until the count of finished readings has not changed for a whole second, showing the
    // measurement waiting. Each change restarts that second.
    while (unchanged.elapsed() < 1000) {
        QVERIFY2(watching.elapsed() < 60000, "the readings never stopped");
        QVERIFY2(last <= whenFull + QUEUED_AT_MOST,
            qPrintable(QStringLiteral("%1 readings after the pipe was full").arg(last - whenFull)));
        QTest::qWait(100);
        if (const qsizetype now = readingsTaken(); now != last) {
            last = now;
            unchanged.restart();
        }
    }

    if (markers)
        QVERIFY2(process.bytesToWrite() > 0, "every marker line was taken");

    QElapsedTimer ending;
    ending.start();
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), signalNumber) == 0);
    QVERIFY(process.waitForFinished(30000));
    // The tool must end within 15 s of the signal although its output is still blocked.
    QVERIFY2(ending.elapsed() < 15000, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signalNumber);

    // Nothing is lost silently: every reading is a row in the pipe or counted as unwritten.
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    static const QRegularExpression report(QStringLiteral(
        "^velmora-cli: (\\d+) of (\\d+) readings were not written to standard output\\.\\n$"));
    const QRegularExpressionMatch reported = report.match(err);
    QVERIFY2(reported.hasMatch(), qPrintable(err));
    ::close(std::exchange(ends[1], -1));
    QFile pipe;
    // QFile leaves the descriptor open when it is done, so the guard still closes it.
    QVERIFY(pipe.open(ends[0], QIODevice::ReadOnly));
    const Rows rows = rowsOf(pipe.readAll());
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    // The total the tool reports equals the readings the simulator answered in full, and the rows
    // in the pipe plus the unwritten ones add up to it.
    QCOMPARE(reported.captured(2).toLongLong(), qint64(readingsTaken()));
    QCOMPARE(rows.lines.size() + reported.captured(1).toLongLong(), qint64(readingsTaken()));
}

// The reader of standard output goes away (the end of "| head"): SIGPIPE ends the tool,
// and the shell reports 141.
void TestCli::readerGoingAwayEndsWithSigpipe()
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Puts the tool's temporary folder, and with it its log, into the test folder.
    environment.insert(QStringLiteral("TMPDIR"), m_dir->path());
    shell.setProcessEnvironment(environment);
    // $0 is the tool and $1 the port. PIPESTATUS[0] is the tool's status rather than head's, and
    // 141 is 128 plus SIGPIPE.
    shell.start(QStringLiteral("bash"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "\"$0\" --port \"$1\" read | head -n 3; echo \"status ${PIPESTATUS[0]}\""),
            qEnvironmentVariable("VELMORA_CLI"), port() });
    QVERIFY2(shell.waitForStarted(30000), qPrintable(shell.errorString()));
    QVERIFY(shell.waitForFinished(60000));

    const QStringList lines = linesOf(shell.readAllStandardOutput());
    // head passes on three lines, the header among them, and the status line makes four.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.first(), QStringLiteral("time,elapsed_s,raw_count,count,temperature_c,event"));
    QCOMPARE(lines.last(), QStringLiteral("status 141"));
}

void TestCli::progressOnATerminal_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("rowsOnTheTerminal");
    QTest::addColumn<bool>("progress");

    // Rows to a file or a pipe leave the terminal to the progress line; rows on the same terminal
    // leave no progress line.
    QTest::newRow("rows to a file") << "run.csv" << false << true;
    QTest::newRow("rows to a pipe") << "" << false << true;
    QTest::newRow("rows on the same terminal") << "" << true << false;
}

// Standard error is a real terminal; the reading runs until the test has seen what it
// waits for, and SIGINT ends it.
void TestCli::progressOnATerminal()
{
    QFETCH(QString, output);
    QFETCH(bool, rowsOnTheTerminal);
    QFETCH(bool, progress);
    PseudoTerminal terminal;
    QVERIFY(terminal.isValid());
    QStringList arguments { "--port", port(), "read" };
    if (!output.isEmpty())
        arguments << "--output" << m_dir->filePath(output);

    QProcess process;
    // Runs in the child: standard error, and in the last row standard output too, go to the
    // terminal's slave side.
    process.setChildProcessModifier([tty = terminal.slave(), rowsOnTheTerminal] {
        ::dup2(tty, STDERR_FILENO);
        if (rowsOnTheTerminal)
            ::dup2(tty, STDOUT_FILENO);
    });
    start(process, arguments);
    // A progress line redrawn at least once, or rows on the terminal.
    const auto seen = [&terminal, progress] {
        return progress ? terminal.shown().count("rows written") >= 2
                        : terminal.shown().count('\n') > 20;
    };
    QTRY_VERIFY_WITH_TIMEOUT(seen(), 60000);
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), SIGINT) == 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 128 + SIGINT);
    if (!progress) {
        // With the rows on the same terminal, the tool draws no progress line.
        QVERIFY2(!terminal.shown().contains("rows written"), terminal.shown().constData());
        return;
    }
    // The terminal passes on what the tool wrote last a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(terminal.shown().contains('\n'), 30000);
    const QByteArray shown = terminal.shown();

    // Redrawn in place: no line ends until the last state, which ends its line.
    QVERIFY2(shown.endsWith("\x1b[K\r\n"), shown.right(200).constData());
    // Only one line end in all that the terminal showed: every earlier state was drawn over.
    QCOMPARE(shown.count('\n'), 1);
    // Takes the last state, from after the '\r' before it up to the final "\x1b[K\r\n", which
    // chopped(5) removes. Searching back from size - 3 skips the final '\r':
    // "…\rA\x1b[K\rB\x1b[K\r\n" gives "B".
    const QByteArray last = shown.mid(shown.lastIndexOf('\r', shown.size() - 3) + 1).chopped(5);
    const Rows rows = output.isEmpty() ? rowsOf(process.readAllStandardOutput())
                                       : rowsOf(contentOf(m_dir->filePath(output)), IN_FILE);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    const QString where
        = output.isEmpty() ? QStringLiteral("standard output") : m_dir->filePath(output);
    static const QRegularExpression form(
        QStringLiteral("^(\\d+) rows written, \\d+\\.\\d rows/s, \\d+:\\d\\d:\\d\\d, (.+)$"));
    const QRegularExpressionMatch state = form.match(QString::fromLocal8Bit(last));
    QVERIFY2(state.hasMatch(), last.constData());
    // The last state counts exactly the readings that were written.
    QCOMPARE(state.captured(1).toLongLong(), qint64(rows.lines.size()));
    // The state names where the rows went: the file's path or standard output.
    QCOMPARE(state.captured(2), where);
}

void TestCli::readToFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<bool>("header");

    // CSV has commas, CRLF line ends and a header; text has tabs, LF line ends and no header.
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
    // No progress line where standard error is not a terminal.
    QCOMPARE(done.err, QByteArray());

    QString content = QString::fromLatin1(contentOf(path));
    const QString headerLine = QLatin1String(CSV_HEADER + lineEnd);
    QCOMPARE(content.startsWith(headerLine), header);
    if (header)
        content.remove(0, headerLine.size());
    QVERIFY(content.endsWith(QLatin1String(lineEnd)));
    QStringList lines = content.split(QLatin1String(lineEnd));
    // split leaves an empty last part after the final line end.
    lines.removeLast();
    // The rows that name the detector and its settings, then the readings.
    QCOMPARE(lines.size(), 4 + 50);
    for (const QString &line : std::as_const(lines)) {
        // Six fields give five separators; none of these rows has the separator in its event text.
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

    // Refused with exit 1 and one line naming --overwrite; the file keeps its content.
    const Finished refused = run({ "--port", port(), "read", "-n", "5", "-o", path });
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(linesOf(refused.err).size(), 1);
    QVERIFY(refused.err.contains("--overwrite"));
    QCOMPARE(contentOf(path), QByteArray("keep me\n"));
    // No "<read>" command reached the simulator: the refusal came before any measuring.
    QVERIFY(!m_simulator->commandsReceived().contains("<read>"));

    const Finished replaced
        = run({ "--port", port(), "read", "-n", "5", "-o", path, "--overwrite" });
    QCOMPARE(replaced.exitCode, 0);
    const Rows rows = rowsOf(contentOf(path), IN_FILE);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    QCOMPARE(rows.lines.size(), 5);
}

void TestCli::outputNeverFollowsALink_data()
{
    QTest::addColumn<QString>("found");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("exitCode");

    // A link is refused without --overwrite and is replaced with it, while its target stays
    // untouched. A named pipe is refused even with --overwrite.
    QTest::newRow("link to a file") << "link" << false << 1;
    QTest::newRow("link to nothing") << "dangling link" << false << 1;
    QTest::newRow("link to a file, replaced") << "link" << true << 0;
    QTest::newRow("link to nothing, replaced") << "dangling link" << true << 0;
    QTest::newRow("named pipe, replaced") << "named pipe" << true << 1;
}

void TestCli::outputNeverFollowsALink()
{
    QFETCH(QString, found);
    QFETCH(bool, overwrite);
    QFETCH(int, exitCode);
    const QString target = m_dir->filePath("target.csv");
    const QString path = m_dir->filePath("run.csv");
    if (found == QLatin1String("named pipe")) {
        // The path is a named pipe rather than a link.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else {
        // Makes path a symbolic link to target; target itself is created only in the "link" case.
        QVERIFY(QFile::link(target, path));
        if (found == QLatin1String("link")) {
            // The file is closed at the end of this block, so its bytes are written before
            // "before" reads them.
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me\n");
        }
    }
    const QByteArray before = contentOf(target);
    QStringList arguments { "--port", port(), "read", "-n", "5", "-o", path };
    if (overwrite)
        arguments << "--overwrite";

    const Finished done = run(arguments);
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, exitCode);
    QCOMPARE(contentOf(target), before);
    // The target exists only in the link case; nothing is ever created through a dangling link.
    QCOMPARE(QFile::exists(target), found == QLatin1String("link"));
    const QFileInfo result(path);
    if (exitCode != 0) {
        QCOMPARE(linesOf(done.err).size(), 1);
        QVERIFY(!m_simulator->commandsReceived().contains("<read>"));
        // When refused, a link stays a link, and the named pipe is still there and is not a link.
        QCOMPARE(result.isSymLink(), found != QLatin1String("named pipe"));
        return;
    }
    // When replaced, the path is now a regular file of its own.
    QVERIFY(result.isFile() && !result.isSymLink());
    const Rows rows = rowsOf(contentOf(path), IN_FILE);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    QCOMPARE(rows.lines.size(), 5);
}

// The tool may write files of some thousand rows only, so the recording soon fails.
void TestCli::fullFileEndsTheReading()
{
    const QString path = m_dir->filePath("run.csv");
    QProcess process;
    process.setChildProcessModifier([] {
        // Writes past 500000 bytes fail. Ignoring SIGXFSZ makes such a write return an error
        // instead of killing the tool.
        const rlimit limit { 500000, 500000 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
    });
    start(process, { "--port", port(), "read", "-o", path });
    // No count or duration, so only the failed write ends the reading.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);

    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    const QRegularExpressionMatch reported = QRegularExpression(
        QStringLiteral("(\\d+) of (\\d+) readings were not written to (.+)\\.\\n"))
                                                 .match(err);
    QVERIFY2(reported.hasMatch(), qPrintable(err));
    QCOMPARE(reported.captured(3), path);
    QVERIFY2(err.contains(QStringLiteral("Cannot write to %1: ").arg(path)), qPrintable(err));
    const Rows rows = rowsOf(contentOf(path), IN_FILE);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    QVERIFY(!rows.lines.isEmpty());
    // Rows written plus readings not written give the total the tool reports.
    QCOMPARE(
        rows.lines.size() + reported.captured(1).toLongLong(), reported.captured(2).toLongLong());
}

void TestCli::fileErrorEndsWithOneLine_data()
{
    QTest::addColumn<QString>("output");
    // The first path has no parent folder; the second goes through "plain", a regular file created
    // below for both rows.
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
    // The log names the error type.
    QVERIFY(logText().contains(QStringLiteral("FileAccessError")));
}

void TestCli::setThenGetRoundTrips_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");

    // Both ends are tested: -150 below zero and 10000 at the top, while 10001 is refused in
    // badArgumentsSendNothing.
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
    // get prints the value just as set was given it, with one line end.
    QCOMPARE(get.out, value.toLatin1() + '\n');
    // The simulator's own state confirms that the device took the value.
    if (setting == QLatin1String("baseline"))
        QCOMPARE(m_simulator->baseline(), value.toInt());
    else if (setting == QLatin1String("tcomp"))
        QCOMPARE(m_simulator->tempCompensation(), value == QLatin1String("on"));
    else
        QCOMPARE(m_simulator->precision(), value.toInt());
}

void TestCli::setAnsweredWithAnotherValueFails_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");

    QTest::newRow("baseline 250 answered with 0") << "baseline"
                                                  << "250"
                                                  << "baseline 250"
                                                  << "<baseline 0>"
                                                  << "did not take the baseline 250: it answered 0";
    QTest::newRow("tcomp on answered with off") << "tcomp"
                                                << "on"
                                                << "tcomp 1"
                                                << "<tcomp 0>"
                                                << "did not take the temperature compensation "
                                                   "on: it answered off";
    QTest::newRow("precision 3 answered with 2") << "precision"
                                                 << "3"
                                                 << "precision 3"
                                                 << "<precision 2>"
                                                 << "did not take the precision 3: it answered 2";
}

void TestCli::setAnsweredWithAnotherValueFails()
{
    QFETCH(QString, setting);
    QFETCH(QString, value);
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QFETCH(QString, message);
    // The simulator answers this command with a different value than the one sent.
    m_simulator->setReply(command, reply);

    const Finished set = run({ "set", setting, value, "--port", port() });

    QCOMPARE(set.exitCode, 1);
    // The whole line is compared: it names the port and both values.
    QCOMPARE(QString::fromUtf8(set.err),
        "velmora-cli: The photodetector at " + port() + " " + message + '\n');
    QVERIFY(set.out.isEmpty());
}

void TestCli::precisionByItsWord_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("level");

    QTest::newRow("low") << "low" << 1;
    QTest::newRow("medium") << "medium" << 2;
    QTest::newRow("high in capitals") << "HIGH" << 3;
}

void TestCli::precisionByItsWord()
{
    QFETCH(QString, word);
    QFETCH(int, level);
    // Starts from the other end so the word must change the level: at 3 before "low" (1), at 1
    // before the others.
    const QString other = level == 1 ? QStringLiteral("3") : QStringLiteral("1");
    QCOMPARE(run({ "--port", port(), "set", "precision", other }).exitCode, 0);
    QCOMPARE(m_simulator->precision(), other.toInt());

    const Finished set = run({ "--port", port(), "set", "precision", word });

    QCOMPARE(set.exitCode, 0);
    QVERIFY2(set.err.isEmpty(), set.err.constData());
    QCOMPARE(m_simulator->precision(), level);
    const Finished help = run({ "set", "--help" });
    // The help explains the words.
    QVERIFY2(help.out.contains("where 1 is low, 2 medium and 3 high"), help.out.constData());
}

void TestCli::getReadings()
{
    const Finished temperature = run({ "get", "temperature", "--port", port() });
    QCOMPARE(temperature.exitCode, 0);
    // A temperature with at least two decimals on its own line.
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
    // The printed value is the baseline the simulator holds after zeroing.
    QCOMPARE(done.out, QByteArray::number(m_simulator->baseline()) + '\n');
    QVERIFY(m_simulator->commandsReceived().contains("<zero>"));
}

void TestCli::noDetector()
{
    // No ports to search and no --simulate, so nothing is found.
    const Finished done = run({ "read", "--count", "5" });
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 1);
    QCOMPARE(done.out, QByteArray());
    QCOMPARE(linesOf(done.err).size(), 1);
    QVERIFY2(done.err.contains("No photodetector found"), done.err.constData());
    QVERIFY2(done.err.contains("add --simulate"), done.err.constData());

    // list finds none, still exits with 0, and puts the hint on standard error.
    const Finished list = run({ "list" });
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.err.contains("No photodetector found. To try the tool without one, add "
                               "--simulate"),
        list.err.constData());
}

void TestCli::twoDetectorsNeedAPort()
{
    const auto second = makeSimulator(2077);
    const Finished done = run({ "read", "--count", "5" }, { port(), second->portName() });
    // Two detectors without --port count as a usage error: exit 2, both ports named, nothing read
    // from either.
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
    // The row ends in --port, and the port is appended further down.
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
    // When searched, the port is offered to the search; otherwise no port is searched and --port
    // names it.
    const Finished done = run(arguments, searched ? QStringList { port() } : QStringList {});
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 1);
    // Under 20 s, far less than several time-outs.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(linesOf(done.err).size(), 1);
    // The silence is noticed before any reading is asked for.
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
    // Readings taken before the loss reach standard output as whole rows.
    QVERIFY(rows.lines.size() >= 10);
}

// The detector goes away and comes back on a port that was not there before, beside a
// detector with another serial number: the rows go on from the same detector, its
// settings restored, with the gap marked and --count counting readings only.
void TestCli::reconnectReadsOnWithTheSameDetector()
{
    {
        // The block ends the detector's life before the tool starts; it only sets these values on
        // the simulator, to be restored after the reconnect.
        SiPM detector(port());
        detector.setBaseline(-150);
        detector.setPrecision(3);
        detector.setTempCompensation(true);
    }
    // The first simulator counts from 1001 and the returning one from 5001, so each reading shows
    // which side it came from.
    m_simulator->queueReplies(QStringLiteral("read"), countReplies(1001, 5000));
    const auto other = makeSimulator(2002);
    // back has the original serial number 1042, other a different one, 2002.
    const auto back = makeSimulator(1042);
    QVERIFY(other->isValid() && back->isValid());
    back->queueReplies(QStringLiteral("read"), countReplies(5001, 5000));
    // Ports that appear when the detectors are plugged in, as a new device node would.
    const QString otherPort = m_dir->filePath(QStringLiteral("ttyOther"));
    const QString backPort = m_dir->filePath(QStringLiteral("ttyBack"));

    // Gone after some dozens of readings, well before the count: a fast machine reads
    // the 200 rows in a blink.
    m_simulator->vanishAfter(100);
    QProcess process;
    // otherPort and backPort are searched but do not exist yet.
    start(process, { "read", "--reconnect", "30", "--count", "200" },
        { port(), otherPort, backPort });
    QTRY_VERIFY_WITH_TIMEOUT(m_simulator->hasVanished(), 30000);
    // The links make both ports appear only after the first detector has vanished.
    QVERIFY(QFile::link(other->portName(), otherPort));
    QVERIFY(QFile::link(back->portName(), backPort));
    QVERIFY(process.waitForFinished(60000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0, err.constData());
    const QByteArray out = process.readAllStandardOutput();
    const Rows checked = rowsOf(out);
    QVERIFY2(checked.problem.isEmpty(), qPrintable(checked.problem));
    const QList<QStringList> rows = fieldRowsOf(out);
    QStringList events;
    QList<int> counts;
    qsizetype lostRow = -1;
    qsizetype backRow = -1;
    qsizetype beforeGap = 0;
    // Readings go to counts, and beforeGap counts those before the first event. The first event's
    // index goes to lostRow and the second's to backRow, through the conditional reference.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList &row = rows.at(i);
        QCOMPARE(row.size(), 6);
        if (row.at(5).isEmpty()) {
            counts << row.at(2).toInt();
            beforeGap += lostRow < 0 ? 1 : 0;
        } else if (!isSettingsRow(row.at(5))) {
            events << row.at(5);
            (lostRow < 0 ? lostRow : backRow) = i;
        }
    }
    // 200 readings over both sides: --count ignores event and settings rows.
    QCOMPARE(counts.size(), 200);
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0), "detector lost");
    QVERIFY2(QRegularExpression(QStringLiteral("^reconnected after \\d+\\.\\d s$"))
                 .match(events.at(1))
                 .hasMatch(),
        qPrintable(events.at(1)));
    // The gap's rows stand between the last reading of one side and the first of the
    // other, with the settings given back between them.
    QVERIFY(beforeGap >= 20);
    // A reading stands before the loss row and after the reconnect row, with the settings rows
    // from baseline to precision between them.
    QVERIFY(rows.at(lostRow - 1).at(5).isEmpty());
    QCOMPARE(rows.at(lostRow + 1).at(5), QStringLiteral("baseline -150"));
    QCOMPARE(rows.at(backRow - 1).at(5), QStringLiteral("precision 3"));
    QVERIFY(rows.at(backRow + 1).at(5).isEmpty());
    // With beforeGap 40, readings 0…39 hold 1001…1040 and reading 40 holds 5001.
    for (qsizetype i = 0; i < counts.size(); ++i)
        QCOMPARE(counts.at(i), i < beforeGap ? 1001 + int(i) : 5001 + int(i - beforeGap));
    QCOMPARE(back->baseline(), -150);
    QCOMPARE(back->precision(), 3);
    QVERIFY(back->tempCompensation());
    // The other detector was asked for its serial number and never read, because its serial
    // differs.
    QCOMPARE(other->commandsReceived().count("<read>"), 0);
    QVERIFY(other->commandsReceived().count("<serial?>") >= 1);
}

void TestCli::reconnectWaitEnds_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("time runs out") << "1.5" << 0 << 1;
    QTest::newRow("SIGINT while waiting") << "600" << int(SIGINT) << 128 + SIGINT;
}

// The detector never comes back: the wait ends when its time runs out, with the error
// that ended the measurement, or at once on a signal; the last row marks the loss.
void TestCli::reconnectWaitEnds()
{
    QFETCH(QString, seconds);
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    QProcess process;
    start(process, { "--port", port(), "read", "--reconnect", seconds });
    // Five reads in, the simulator vanishes at once.
    QTRY_VERIFY_WITH_TIMEOUT(m_simulator->commandsReceived().count("<read>") >= 5, 30000);
    m_simulator->vanishAfter(0);
    QByteArray out;
    if (signalNumber != 0) {
        // Gathers standard output until the loss row appears, so the signal comes during the wait;
        // out keeps all of it, since each read drains the buffer.
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += process.readAllStandardOutput()).contains("detector lost"), 60000);
        QVERIFY(::kill(static_cast<pid_t>(process.processId()), signalNumber) == 0);
    }
    QVERIFY(process.waitForFinished(60000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QByteArray err = process.readAllStandardError();
    if (signalNumber == 0) {
        QCOMPARE(linesOf(err).size(), 1);
        QVERIFY2(err.contains(port().toLatin1()), err.constData());
    } else {
        // Ended by a signal, so nothing on standard error.
        QCOMPARE(err, QByteArray());
    }
    out += process.readAllStandardOutput();
    const Rows rows = rowsOf(out);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    QVERIFY(rows.lines.size() >= 5);
    QCOMPARE(rows.events, QStringList { "detector lost" });
    // The loss row is the last row.
    QCOMPARE(fieldRowsOf(out).last().at(5), "detector lost");
}

void TestCli::markersFromStandardInput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("secondMarker");

    // Quoted for CSV, with each inner quote doubled; the text form keeps the marker as it was.
    const QString quoted = QStringLiteral("\"marker 2: lamp off, shutter \"\"closed\"\"\"");
    QTest::newRow("standard output") << "" << quoted;
    QTest::newRow("csv file") << "run.csv" << quoted;
    QTest::newRow("text file") << "run.txt"
                               << "marker 2: lamp off, shutter \"closed\"";
}

// Each line of standard input is a marker with its own row and empty count fields, in
// every output; the reading runs until the test has seen them, and SIGINT ends it.
void TestCli::markersFromStandardInput()
{
    QFETCH(QString, output);
    QFETCH(QString, secondMarker);
    const QString path = m_dir->filePath(output);
    QStringList arguments { "--port", port(), "read", "--markers-from-stdin" };
    if (!output.isEmpty())
        arguments << "--output" << path;
    QProcess process;
    start(process, arguments);
    // The CRLF line loses its "\r\n", the empty line gives a marker with no text, and "a\tb"
    // without a final line end still gives "marker 4: a b".
    process.write("sample in\n");
    process.write("lamp off, shutter \"closed\"\r\n");
    process.write("\n");
    process.write("a\tb");
    // End of input after the last line.
    process.closeWriteChannel();

    QByteArray out;
    // Standard output is gathered into out across calls; files are read again whole on each call.
    const auto rows = [&] {
        out += process.readAllStandardOutput();
        if (output.isEmpty())
            return fieldRowsOf(out);
        return output.endsWith(QLatin1String(".csv")) ? fieldRowsOf(contentOf(path), IN_FILE)
                                                      : fieldRowsOf(contentOf(path), {}, '\t');
    };
    const auto events = [&rows] {
        QStringList found;
        for (const QStringList &row : rows()) {
            if (row.size() == 6 && !row.at(5).isEmpty() && !isSettingsRow(row.at(5)))
                found << row.at(5);
        }
        return found;
    };
    const QStringList expected { "marker 1: sample in", secondMarker, "marker 3", "marker 4: a b" };
    // Waits until exactly these four markers have appeared.
    QTRY_COMPARE_WITH_TIMEOUT(events(), expected, 30000);
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), SIGINT) == 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 128 + SIGINT);
    // Every reading written, as no line counts the rows not written.
    QCOMPARE(process.readAllStandardError(), QByteArray());

    qsizetype readings = 0;
    for (const QStringList &row : rows()) {
        QCOMPARE(row.size(), 6);
        const bool isEvent = !row.at(5).isEmpty();
        // Events have empty raw_count, count and temperature fields; readings have something in
        // them.
        QCOMPARE(row.mid(2, 3).join(QString()).isEmpty(), isEvent);
        readings += isEvent ? 0 : 1;
    }
    QVERIFY(readings > 0);
    // rowsOf checks only the CSV form, so the text file is left out here.
    if (!output.endsWith(QLatin1String(".txt"))) {
        const Rows checked = output.isEmpty() ? rowsOf(out) : rowsOf(contentOf(path), IN_FILE);
        QVERIFY2(checked.problem.isEmpty(), qPrintable(checked.problem));
        QCOMPARE(checked.events, expected);
        QCOMPARE(checked.lines.size(), readings);
    }
}

// Ends once no reply has given a value for three of the driver's 5 s read time-outs.
void TestCli::unreadableRepliesEndTheReading()
{
    // Every read is answered with a reply from which no count can be taken.
    m_simulator->setReply(QStringLiteral("read"), QStringLiteral("<read 1e3>"));
    const Finished done = run({ "--port", port(), "read", "--count", "5" });
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 1);
    QCOMPARE(linesOf(done.err).size(), 1);
    QVERIFY2(done.err.contains(
                 "replies of the photodetector at " + port().toLatin1() + " cannot be read"),
        done.err.constData());
    // The header and the rows that name the detector and its settings: no reading.
    const Rows rows = rowsOf(done.out);
    QVERIFY2(rows.problem.isEmpty(), qPrintable(rows.problem));
    // No readings and no events.
    QVERIFY2(rows.lines.isEmpty() && rows.events.isEmpty(), done.out.constData());
}

// A marker is an object of its own, and seq goes on numbering the readings alone.
void TestCli::markersInJsonLines()
{
    // Each reply waits 5 ms, so the ten readings take at least about 50 ms, time in which the
    // marker line can arrive.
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
            // Event objects carry neither seq nor raw_count.
            QVERIFY(!object.contains("seq") && !object.contains("raw_count"));
            if (!isSettingsRow(object.value("event").toString()))
                events << object.value("event").toString();
        } else {
            seqs << object.value("seq").toInteger();
        }
    }
    QCOMPARE(events, QStringList({ "marker 1: lamp \"on\"" }));
    // seq runs from 1 to 10 without a gap at the marker.
    QCOMPARE(seqs, QList<qint64>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
}

void TestCli::logsToItsOwnFile()
{
    // A record written only when --debug is given.
    const QString debugRecord = QStringLiteral(" - DEBUG - Initialising PdControlThread");
    const Finished quiet = run({ "--port", port(), "read", "-n", "3" });
    QCOMPARE(quiet.exitCode, 0);
    QVERIFY(
        logText().contains(QStringLiteral(" - cli - INFO - Using the photodetector at ") + port()));
    QVERIFY(!logText().contains(debugRecord));

    const Finished debug = run({ "--port", port(), "read", "-n", "3", "--debug" });
    QCOMPARE(debug.exitCode, 0);
    QVERIFY(logText().contains(debugRecord));
    // The tool does not create the GUI program's log.
    QVERIFY(!QFile::exists(m_dir->filePath("Tavrin Velmora.log")));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
