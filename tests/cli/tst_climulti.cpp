#include "CliProcess.h"
#include "StandIn.h"
#include "StrictTest.h"
#include "VirtualPhotodetector.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Every CSV recording must begin with exactly these bytes. Rows end in CR LF, and the patterns
// below expect the six columns in this order.
const QByteArray CSV_HEADER = "time,elapsed_s,raw_count,count,temperature_c,event\r\n";

using Finished = CliProcess::Finished;

// A recording's readings and event rows, or what is wrong with it.
struct Recording
{
    QList<qint64> counts;
    // Each reading's seconds since the start.
    QList<double> elapsed;
    QStringList events;
    // Each event's seconds since the start, and how many readings came before it.
    QList<double> eventElapsed;
    QList<qsizetype> eventPosition;
    // Empty when the file parsed. When set, every list is empty, because broken starts from a
    // blank Recording.
    QString problem;
};

// Returns only the message: anything recordingOf had parsed before the fault is dropped.
Recording broken(const QString &problem)
{
    Recording recording;
    recording.problem = problem;
    return recording;
}

// Reads the whole file, checks the header and the final CR LF, then sorts each row into a reading
// or an event. A row that fits neither pattern rejects the file.
Recording recordingOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return broken(QStringLiteral("no file ") + path);
    const QByteArray content = file.readAll();
    if (!content.startsWith(CSV_HEADER))
        return broken(QStringLiteral("no header in ") + path);
    // A file cut off in the middle of a row counts as broken, so tests that stop the tool with a
    // signal can show every row was written whole.
    if (!content.endsWith("\r\n"))
        return broken(QStringLiteral("a torn last row in ") + path);
    // Shared start of both row kinds: an ISO timestamp with milliseconds and a UTC offset, elapsed
    // seconds with exactly three decimals, and the comma after them.
    static const QString time = QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d,\\d+\\.\\d{3},");
    // A reading has a raw count (captured), a count, a temperature with at least two decimals, and
    // an empty event column.
    static const QRegularExpression reading(
        time + QStringLiteral("(-?\\d+),-?\\d+,-?\\d+\\.\\d{2,},$"));
    // The time prefix has no capture group, so elapsed seconds are taken from the second field
    // with this separate pattern.
    static const QRegularExpression elapsed(QStringLiteral("^[^,]+,([0-9.]+),"));
    // An event row leaves raw_count, count and temperature empty, so three commas follow the time
    // prefix before the text.
    static const QRegularExpression event(time + QStringLiteral(",,,(.+)$"));
    Recording recording;
    // Splitting on '\n' leaves a '\r' at the end of each row, plus one empty piece after the final
    // CR LF, which the loop skips.
    const QList<QByteArray> lines = content.mid(CSV_HEADER.size()).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        // chopped(1) drops that '\r' before matching.
        const QString text = QString::fromUtf8(line.chopped(1));
        if (const QRegularExpressionMatch match = reading.match(text); match.hasMatch()) {
            recording.counts << match.captured(1).toLongLong();
            recording.elapsed << elapsed.match(text).captured(1).toDouble();
        } else if (const QRegularExpressionMatch match = event.match(text); match.hasMatch()) {
            recording.events << match.captured(1);
            recording.eventElapsed << elapsed.match(text).captured(1).toDouble();
            // The number of readings seen so far. An event after the 200th reading gets position
            // 200.
            recording.eventPosition << recording.counts.size();
        } else {
            return broken(QStringLiteral("not a row: ") + text);
        }
    }
    return recording;
}

// Replies "<read 1>", "<read 2>", ...: every reading the stand-in gives is told apart.
QStringList numberedReplies(int count, int first = 1)
{
    // For example, numberedReplies(3, 5) gives "<read 5>", "<read 6>" and "<read 7>".
    QStringList replies;
    for (int i = first; i < first + count; ++i)
        replies << QStringLiteral("<read %1>").arg(i);
    return replies;
}

// Inclusive at both ends. numbers(3, 5) is {3, 4, 5}; first greater than last gives an empty list,
// so oneTo(0) is empty.
QList<qint64> numbers(qint64 first, qint64 last)
{
    QList<qint64> numbers;
    for (qint64 i = first; i <= last; ++i)
        numbers << i;
    return numbers;
}

QList<qint64> oneTo(qint64 last)
{
    return numbers(1, last);
}

// Readings the stand-in answered in full among the first `replies` commands it answered:
// each "<temp?>" answered ends one.
qsizetype readingsAnswered(const QStringList &commands, qsizetype replies)
{
    // mid clamps when fewer commands arrived. Commands sent before the readings, such as settings,
    // use up part of `replies` but add nothing to the result.
    return commands.mid(0, replies).count(QStringLiteral("<temp?>"));
}

// The whole JSON lines written so far.
QList<QJsonObject> objectsOf(const QByteArray &out)
{
    QList<QJsonObject> objects;
    const QList<QByteArray> lines = out.split('\n');
    // The last piece is skipped: it is empty after a final '\n', or a line still being written.
    // Output read mid-run therefore yields only whole lines. A line that is not JSON gives an
    // empty object.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        objects << QJsonDocument::fromJson(lines[i]).object();
    return objects;
}

// Readings of `detector` stamped after the first event `text` of `other`.
qsizetype readingsAfterEvent(const QList<QJsonObject> &objects, const QString &detector,
    const QString &other, const QString &text)
{
    // Set once, by the first matching event of `other`. Objects are taken in output order, so
    // readings of `detector` printed before that event never count.
    std::optional<double> since;
    qsizetype readings = 0;
    for (const QJsonObject &object : objects) {
        const QString name = object.value("detector").toString();
        const double elapsed = object.value("elapsed_s").toDouble();
        if (!since && name == other && object.value("event").toString() == text)
            since = elapsed;
        else if (since && name == detector && object.contains("seq") && elapsed > *since)
            ++readings;
    }
    return readings;
}

// The event rows the second detector's file must hold, exactly and in this order, when nothing
// happens to that detector during the run.
const QStringList SECOND_SETTINGS { "detector SIPM-A1-2077 (firmware 1.2.0)", "precision 2",
    "baseline 0", "temperature compensation on" };

} // namespace

class TestCliMulti : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void severalDetectorsNeedOutputsApart_data();
    void severalDetectorsNeedOutputsApart();
    void eachDetectorIntoItsOwnFile();
    void allReadsEveryDetectorFound();
    void detectorThatCannotStartFailsAlone();
    void signalEndsEveryDetector();
    void sharedPipeNobodyReads();
    void replugFollowedWhileTheOtherReadsOn_data();
    void replugFollowedWhileTheOtherReadsOn();
    void detectorNeverBackEndsOnlyItsOwnPart();

private:
    void start(QProcess &process, const QStringList &arguments, const QStringList &extraPorts = {});
    // Starts the tool and waits up to 120 s for it. The result carries exit status, exit code,
    // standard output and standard error.
    Finished run(const QStringList &arguments, const QStringList &extraPorts = {});
    QString filePath(const QString &name) const { return m_dir->filePath(name); }
    // Returns an empty string until the log exists, so QTRY loops that poll it simply keep
    // waiting.
    QString logText() const;

    // Recreated in every init, so no file from one test is seen by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VirtualPhotodetector> m_first;
    std::unique_ptr<VirtualPhotodetector> m_second;
};

void TestCliMulti::init()
{
    StrictTest::init();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The tests expect these serials to show up in detector names and file names ending in 1042
    // and 2077.
    m_first = StandIn::withSerial(1042);
    m_second = StandIn::withSerial(2077);
    QVERIFY(m_first->isValid() && m_second->isValid());
}

void TestCliMulti::cleanup()
{
    m_first.reset();
    m_second.reset();
    m_dir.reset();
}

void TestCliMulti::start(
    QProcess &process, const QStringList &arguments, const QStringList &extraPorts)
{
    CliProcess::start(process, arguments, m_dir->path(), extraPorts);
}

Finished TestCliMulti::run(const QStringList &arguments, const QStringList &extraPorts)
{
    QProcess process;
    start(process, arguments, extraPorts);
    return CliProcess::finish(process, std::chrono::milliseconds(120000));
}

QString TestCliMulti::logText() const
{
    // The tool's log, looked for in the temporary directory. The replug tests read it to see
    // searches and losses.
    QFile file(m_dir->filePath(QStringLiteral("Tavrin Velmora CLI.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestCliMulti::severalDetectorsNeedOutputsApart_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A piece of text that standard error must contain for the row to pass.
    QTest::addColumn<QString>("said");

    QTest::newRow("one file for two") << QStringList { "--output", "run.csv" } << "{detector}";
    // No --output and the default format, with two ports: the tool must point to --format jsonl.
    QTest::newRow("CSV on standard output") << QStringList {} << "--format jsonl";
    QTest::newRow("CSV beside the files")
        << QStringList { "--output", "run-{detector}.csv", "--format", "csv" } << "--format jsonl";
    // "--same" and "--all-and-port" are not options of the tool. The test body turns them into one
    // port given twice, and into --all together with a port.
    QTest::newRow("the same port twice") << QStringList { "--same" } << "twice";
    QTest::newRow("all and a port") << QStringList { "--all-and-port" } << "--all";
    QTest::newRow("all into one file")
        << QStringList { "--all", "--output", "run.csv" } << "{detector}";
}

// Refused before anything is sent to either detector.
void TestCliMulti::severalDetectorsNeedOutputsApart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QStringList command { "read", "--count", "5" };
    // Every row reads 5 readings, so a refusal cannot come from a missing count.
    if (arguments.contains("--same")) {
        command << "--port" << m_first->portName() << "--port" << m_first->portName();
    } else if (arguments.contains("--all-and-port")) {
        command << "--all"
                << "--port" << m_first->portName();
    } else {
        // "--all" rows give no port; the search is left to find the extra ports passed to run.
        if (!arguments.contains("--all"))
            command << "--port" << m_first->portName() << "--port" << m_second->portName();
        // Output paths are placed in the temporary directory, so the final check on *.csv files
        // sees anything the tool created.
        for (const QString &argument : arguments)
            command << (argument.contains("{detector}") || argument == "run.csv"
                    ? filePath(argument)
                    : argument);
    }

    // Both ports go in as extra ports on every row, so the "--all" rows have detectors to find.
    const Finished done = run(command, { m_first->portName(), m_second->portName() });
    // Exit code 2 is the refusal, with nothing on standard output.
    QCOMPARE(done.exitCode, 2);
    QCOMPARE(done.out, QByteArray());
    QVERIFY2(done.err.contains(said.toUtf8()), done.err.constData());
    QVERIFY(m_first->commandsReceived().isEmpty());
    QVERIFY(m_second->commandsReceived().isEmpty());
    QVERIFY(QDir(m_dir->path()).entryList({ "*.csv" }).isEmpty());
}

// The second detector falls silent after a while: its part ends with the driver's
// reply time-out, while the first, paced to take well beyond that time, reads on to its
// count without a pause. Each file holds every reading its detector answered, once and
// in order.
void TestCliMulti::eachDetectorIntoItsOwnFile()
{
    constexpr int COUNT = 2500;
    constexpr int SECOND_REPLIES = 400;
    // Two replies of at least 2 ms each: at least 10 s for the count.
    m_first->setReplyDelay(2ms);
    // Ten replies more than the count needs, so running out of replies cannot end the first part
    // early.
    m_first->queueReplies(QStringLiteral("read"), numberedReplies(COUNT + 10));
    m_second->queueReplies(QStringLiteral("read"), numberedReplies(COUNT + 10));
    m_second->fallSilentAfter(SECOND_REPLIES);

    const Finished done
        = run({ "read", "--port", m_first->portName(), "--port", m_second->portName(), "--count",
            QString::number(COUNT), "--output", filePath("run-{detector}.csv") });

    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    // Exit code 1: one detector failed even though the other reached its count.
    QCOMPARE(done.exitCode, 1);
    QCOMPARE(done.out, QByteArray());
    const QStringList errors
        = QString::fromUtf8(done.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one error line, naming the second detector and its port.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith("velmora-cli: SIPM-A1-2077: ")
            && errors.first().contains(m_second->portName()),
        qPrintable(errors.first()));

    const Recording first = recordingOf(filePath("run-SIPM-A1-1042.csv"));
    QVERIFY2(first.problem.isEmpty(), qPrintable(first.problem));
    // Every reading from 1 to 2500, each once and in order.
    QCOMPARE(first.counts, oneTo(COUNT));
    QVERIFY(first.events.contains("detector SIPM-A1-1042 (firmware 1.2.0)"));
    // The second's reply time-out of 5 s held none of the first's readings back.
    double longestPause = 0.0;
    // The largest step between two consecutive readings' elapsed times.
    for (qsizetype i = 1; i < first.elapsed.size(); ++i)
        longestPause = std::max(longestPause, first.elapsed[i] - first.elapsed[i - 1]);
    QVERIFY2(longestPause < 3.0, qPrintable(QString::number(longestPause)));

    const Recording second = recordingOf(filePath("run-SIPM-A1-2077.csv"));
    QVERIFY2(second.problem.isEmpty(), qPrintable(second.problem));
    // Only readings whose "<temp?>" was answered before the silence are expected. A reading cut
    // short by the silence must not appear, and more than 10 show the second really read for a
    // while.
    const qsizetype answered = readingsAnswered(m_second->commandsReceived(), SECOND_REPLIES);
    QVERIFY(answered > 10);
    QCOMPARE(second.counts, oneTo(answered));
    QVERIFY(second.events.contains("detector SIPM-A1-2077 (firmware 1.2.0)"));
}

// Both detectors the search finds, as JSON lines that name them, each with its own
// numbering, and on one time line.
void TestCliMulti::allReadsEveryDetectorFound()
{
    const Finished done = run({ "read", "--all", "--count", "50", "--format", "jsonl" },
        { m_first->portName(), m_second->portName() });
    QCOMPARE(done.exitCode, 0);
    QVERIFY2(done.err.isEmpty(), done.err.constData());

    QHash<QString, QList<qint64>> seqs;
    QHash<QString, int> events;
    // Each row's wall time less its elapsed time: the one moment every time counts from.
    QSet<qint64> anchors;
    for (const QByteArray &line : done.out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, line.constData());
        // The raw line must start with the detector key, which byte-level consumers can rely on.
        QVERIFY2(line.startsWith("{\"detector\": \""), line.constData());
        const QString detector = object.value("detector").toString();
        const QDateTime time
            = QDateTime::fromString(object.value("time").toString(), Qt::ISODateWithMs);
        QVERIFY(time.isValid());
        // Wall time in milliseconds less elapsed time, rounded. For example, 12:00:01.500 with
        // elapsed 1.5 gives 12:00:00.000. One value across both detectors shows a single shared
        // start.
        anchors << time.toMSecsSinceEpoch()
                - std::llround(object.value("elapsed_s").toDouble() * 1000.0);
        // Objects without "event" are readings, each carrying its detector's own "seq".
        if (object.contains("event"))
            ++events[detector];
        else
            seqs[detector] << object.value("seq").toInteger();
    }
    // Exactly two detectors, each numbered 1 to 50 on its own.
    QCOMPARE(seqs.keys().size(), 2);
    QCOMPARE(seqs.value("SIPM-A1-1042"), oneTo(50));
    QCOMPARE(seqs.value("SIPM-A1-2077"), oneTo(50));
    QVERIFY(events.value("SIPM-A1-1042") >= 4 && events.value("SIPM-A1-2077") >= 4);
    QCOMPARE(anchors.size(), 1);
}

// A port without a detector ends only its own part; {detector} works with one port too.
void TestCliMulti::detectorThatCannotStartFailsAlone()
{
    // A path in the temporary directory with no device behind it.
    const QString missing = filePath("ttyNothing");
    const Finished done = run({ "read", "--port", missing, "--port", m_first->portName(), "--count",
        "100", "--output", filePath("run-{detector}.txt") });
    QCOMPARE(done.exitCode, 1);
    // The error line starts with the path, since no detector name was ever learned from it.
    QVERIFY2(done.err.startsWith("velmora-cli: " + missing.toUtf8() + ": "), done.err.constData());
    // Only one error line: the other detector finished without complaint.
    QCOMPARE(done.err.count('\n'), 1);
    QFile file(filePath("run-SIPM-A1-1042.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The text format is checked only by counting lines that end in a tab and a newline: 100
    // readings, 100 endings.
    QCOMPARE(file.readAll().count("\t\n"), 100);

    // A second run: {detector} in the output path with a single port still names the file after
    // the detector.
    const Finished one = run({ "read", "--port", m_second->portName(), "--count", "10", "--output",
        filePath("one-{detector}.csv") });
    QCOMPARE(one.exitCode, 0);
    const Recording recording = recordingOf(filePath("one-SIPM-A1-2077.csv"));
    QVERIFY2(recording.problem.isEmpty(), qPrintable(recording.problem));
    QCOMPARE(recording.counts.size(), 10);
}

// SIGINT ends both detectors' parts at once, every reading each task made written.
void TestCliMulti::signalEndsEveryDetector()
{
    m_first->queueReplies(QStringLiteral("read"), numberedReplies(1000000));
    m_second->queueReplies(QStringLiteral("read"), numberedReplies(1000000));
    QProcess process;
    // No --count: the tool reads until it is signalled.
    start(process,
        { "read", "--port", m_first->portName(), "--port", m_second->portName(), "--output",
            filePath("run-{detector}.csv") });
    // At least 20 readings asked of each, waiting up to 30 s, before the signal is sent.
    QTRY_VERIFY_WITH_TIMEOUT(m_first->commandsReceived().count("<temp?>") >= 20
            && m_second->commandsReceived().count("<temp?>") >= 20,
        30000);
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), SIGINT) == 0);
    QVERIFY(process.waitForFinished(30000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 128 plus the signal number is the exit code for a run ended by SIGINT.
    QCOMPARE(process.exitCode(), 128 + SIGINT);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    for (const auto &[name, simulator] :
        { std::pair { QStringLiteral("SIPM-A1-1042"), m_first.get() },
            std::pair { QStringLiteral("SIPM-A1-2077"), m_second.get() } }) {
        const Recording recording = recordingOf(filePath("run-" + name + ".csv"));
        QVERIFY2(recording.problem.isEmpty(), qPrintable(recording.problem));
        QVERIFY(recording.counts.size() >= 20);
        // Readings from 1 up with no gap, so none was lost or repeated.
        QCOMPARE(recording.counts, oneTo(recording.counts.size()));
        // At most one reading was asked and not written: the one under way when the signal came.
        QVERIFY(simulator->commandsReceived().count("<temp?>") - recording.counts.size() <= 1);
        // The log reports each detector's row count under its name.
        QVERIFY2(logText().contains(
                     QStringLiteral("Read %1 rows from %2").arg(recording.counts.size()).arg(name)),
            qPrintable(logText()));
    }
}

// Both detectors' lines go to one pipe that nobody reads. Once it is full, both wait;
// SIGINT still ends the tool, every line in the pipe whole, and each detector's
// readings that did not get there counted under its name.
void TestCliMulti::sharedPipeNobodyReads()
{
    int ends[2] = { -1, -1 };
    // O_CLOEXEC keeps the child from inheriting either end, except the write end that dup2 puts on
    // its standard output.
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    // Closes both ends however the test leaves. The write end is skipped once set to -1 below.
    const auto closeEnds = qScopeGuard([&ends] {
        ::close(ends[0]);
        if (ends[1] >= 0)
            ::close(ends[1]);
    });
    QProcess process;
    // dup2 gives the new descriptor no close-on-exec flag, so standard output stays open across
    // the exec.
    process.setChildProcessModifier([out = ends[1]] { ::dup2(out, STDOUT_FILENO); });
    start(process,
        { "read", "--port", m_first->portName(), "--port", m_second->portName(), "--format",
            "jsonl" });
    // poll with a zero time-out returns 0 when the write end is not writable, meaning the pipe has
    // no room left.
    const auto full = [&ends] {
        pollfd writable { ends[1], POLLOUT, 0 };
        return ::poll(&writable, 1, 0) == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(full(), 60000);
    // Both stand-ins have stopped being asked: their detectors wait for room.
    const auto answered = [this] {
        return m_first->commandsReceived().count("<temp?>")
            + m_second->commandsReceived().count("<temp?>");
    };
    // Waits until the total of "<temp?>" commands has not changed for a whole second, checking
    // every 100 ms. It fails after 60 s.
    qsizetype last = answered();
    QElapsedTimer unchanged;
    unchanged.start();
    QElapsedTimer watching;
    watching.start();
    while (unchanged.elapsed() < 1000) {
        QVERIFY2(watching.elapsed() < 60000, "the readings never stopped");
        QTest::qWait(100);
        if (const qsizetype now = answered(); now != last) {
            last = now;
            unchanged.restart();
        }
    }

    QVERIFY(::kill(static_cast<pid_t>(process.processId()), SIGINT) == 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + SIGINT);

    ::close(std::exchange(ends[1], -1));
    QFile pipe;
    // QFile opened on a descriptor does not close it by default, so the scope guard still closes
    // ends[0].
    QVERIFY(pipe.open(ends[0], QIODevice::ReadOnly));
    QHash<QString, qint64> inPipe;
    // Every line in the pipe must parse as JSON, which shows no line was torn.
    for (const QByteArray &line : pipe.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, line.constData());
        if (object.contains("seq"))
            ++inPipe[object.value("detector").toString()];
    }
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    for (const auto &[name, simulator] :
        { std::pair { QStringLiteral("SIPM-A1-1042"), m_first.get() },
            std::pair { QStringLiteral("SIPM-A1-2077"), m_second.get() } }) {
        // Each detector reports "N of M readings were not written" on its own line, under its own
        // name.
        const QRegularExpression report(QStringLiteral("velmora-cli: %1: (\\d+) of (\\d+) "
                                                       "readings were not written to standard "
                                                       "output\\.\\n")
                                            .arg(name));
        const QRegularExpressionMatch reported = report.match(err);
        QVERIFY2(reported.hasMatch(), qPrintable(err));
        const qint64 taken = simulator->commandsReceived().count("<temp?>");
        QCOMPARE(reported.captured(2).toLongLong(), taken);
        // Lines in the pipe plus unwritten readings equal readings taken. For example, 300 taken,
        // 250 in the pipe and "50 of 300" reported.
        QCOMPARE(inPipe.value(name) + reported.captured(1).toLongLong(), taken);
    }
}

void TestCliMulti::replugFollowedWhileTheOtherReadsOn_data()
{
    // Whether the detectors are found by --all or given as ports.
    QTest::addColumn<bool>("all");

    QTest::newRow("at the ports given") << false;
    QTest::newRow("on every port") << true;
}

// The first detector goes away and comes back while the second reads on, with readings
// of its own inside the first one's gap and after it. The first's rows resume in its own
// file, the gap marked as for a single detector; the second's rows run on untouched, and
// nobody looking for the first asks the second's port who it is.
void TestCliMulti::replugFollowedWhileTheOtherReadsOn()
{
    QFETCH(bool, all);
    constexpr int BACK_FROM = 100001;
    constexpr int MORE = 100;
    constexpr int FIRST_REPLIES = 200;
    const auto back = StandIn::withSerial(1042);
    QVERIFY(back->isValid());
    back->queueReplies(QStringLiteral("read"), numberedReplies(100000, BACK_FROM));
    m_first->queueReplies(QStringLiteral("read"), numberedReplies(1000));
    m_first->vanishAfter(FIRST_REPLIES);
    m_second->setReplyDelay(1ms);
    m_second->queueReplies(QStringLiteral("read"), numberedReplies(100000));

    // Given as a link that is gone while the detector is unplugged; with --all the
    // detector comes back at a port that was not there before.
    const QString firstPort = filePath("ttyFirst");
    const QString backPort = filePath("ttyBack");
    // --reconnect 600 allows a gap far longer than the test takes.
    QStringList arguments { "read", "--reconnect", "600", "--output",
        filePath("run-{detector}.csv"), "--format", "jsonl" };
    QStringList extraPorts;
    if (all) {
        arguments << "--all";
        // backPort does not exist yet; it becomes a link only when the detector returns.
        extraPorts << m_first->portName() << m_second->portName() << backPort;
    } else {
        // A link to the first port, which can later be removed and pointed elsewhere.
        QVERIFY(QFile::link(m_first->portName(), firstPort));
        arguments << "--port" << firstPort << "--port" << m_second->portName();
    }
    QProcess process;
    start(process, arguments, extraPorts);
    QTRY_VERIFY_WITH_TIMEOUT(m_first->hasVanished(), 60000);
    // With the link removed, the given port is gone for as long as the detector is away.
    if (!all)
        QVERIFY(QFile::remove(firstPort));
    QByteArray out;
    // The comma expression gathers standard output on each try, which also keeps the pipe drained.
    // It then waits for 100 readings of the second stamped after the first's "detector lost".
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += process.readAllStandardOutput(),
            readingsAfterEvent(objectsOf(out), "SIPM-A1-2077", "SIPM-A1-1042", "detector lost")
                >= MORE),
        120000);
    // A few searches for the first, each finding it nowhere, before it is back.
    const QString notThere = "Error parsing response from " + (all ? backPort : firstPort);
    // At least three failed probes of the first's port in the log, so the search has run during
    // the gap.
    QTRY_VERIFY_WITH_TIMEOUT(logText().count(notThere) >= 3, 60000);
    // The new link makes the detector appear again at the port being searched.
    QVERIFY(QFile::link(back->portName(), all ? backPort : firstPort));
    QTRY_VERIFY_WITH_TIMEOUT(back->commandsReceived().count("<temp?>") >= MORE, 60000);
    // From the moment the first reads again, the second must answer 100 more readings.
    const qsizetype secondAtReturn = m_second->commandsReceived().count("<temp?>");
    QTRY_VERIFY_WITH_TIMEOUT(
        m_second->commandsReceived().count("<temp?>") >= secondAtReturn + MORE, 60000);
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), SIGINT) == 0);
    // Collects the rest of standard output and standard error after the signal, waiting up to 60
    // s.
    const Finished done = CliProcess::finish(process, std::chrono::milliseconds(60000));

    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QVERIFY2(done.exitCode == 128 + SIGINT, done.err.constData());
    // No error at all: the loss was recovered within the reconnect time.
    QCOMPARE(done.err, QByteArray());

    const Recording first = recordingOf(filePath("run-SIPM-A1-1042.csv"));
    QVERIFY2(first.problem.isEmpty(), qPrintable(first.problem));
    // One "detector lost" and one later "reconnected after N.N s", each exactly once.
    const qsizetype lost = first.events.indexOf("detector lost");
    const QRegularExpression reconnectedRow(QStringLiteral("^reconnected after \\d+\\.\\d s$"));
    const qsizetype reconnected = first.events.indexOf(reconnectedRow);
    QVERIFY2(lost >= 0 && reconnected > lost, qPrintable(first.events.join(" | ")));
    QCOMPARE(first.events.lastIndexOf("detector lost"), lost);
    QCOMPARE(first.events.lastIndexOf(reconnectedRow), reconnected);
    const qsizetype before = readingsAnswered(m_first->commandsReceived(), FIRST_REPLIES);
    QVERIFY(before >= 10);
    // Both events sit after the same reading, so the first wrote no readings in its gap.
    QCOMPARE(first.eventPosition[lost], before);
    QCOMPARE(first.eventPosition[reconnected], before);
    const qsizetype after = first.counts.size() - before;
    QVERIFY(back->commandsReceived().count("<temp?>") - after <= 1);
    // For example, before = 150 and after = 120 give 1 to 150 followed by 100001 to 100120.
    QCOMPARE(first.counts, oneTo(before) + numbers(BACK_FROM, BACK_FROM + after - 1));

    const Recording second = recordingOf(filePath("run-SIPM-A1-2077.csv"));
    QVERIFY2(second.problem.isEmpty(), qPrintable(second.problem));
    QCOMPARE(second.counts, oneTo(second.counts.size()));
    QVERIFY(m_second->commandsReceived().count("<temp?>") - second.counts.size() <= 1);
    QCOMPARE(second.events, SECOND_SETTINGS);
    const double gone = first.eventElapsed[lost];
    const double returned = first.eventElapsed[reconnected];
    // Rows of the second stamped strictly inside the first one's gap, and after its return, both
    // from the same start.
    const auto inGap = std::count_if(second.elapsed.cbegin(), second.elapsed.cend(),
        [&](double elapsed) { return elapsed > gone && elapsed < returned; });
    const auto afterReturn = std::count_if(second.elapsed.cbegin(), second.elapsed.cend(),
        [&](double elapsed) { return elapsed > returned; });
    QVERIFY2(inGap >= MORE, qPrintable(QString::number(inGap)));
    // One fewer than MORE after the return, because the last reading asked may not have been
    // written before the signal.
    QVERIFY2(afterReturn >= MORE - 1, qPrintable(QString::number(afterReturn)));

    // Standard output numbers each detector's readings on, across the re-plug too.
    QHash<QString, QList<qint64>> seqs;
    // Standard output read during the run, followed by what finish collected.
    for (const QJsonObject &object : objectsOf(out + done.out)) {
        if (object.contains("seq"))
            seqs[object.value("detector").toString()] << object.value("seq").toInteger();
    }
    // Numbering of the first goes on across the re-plug instead of starting again at 1.
    QCOMPARE(seqs.value("SIPM-A1-1042"), oneTo(first.counts.size()));
    QCOMPARE(seqs.value("SIPM-A1-2077"), oneTo(second.counts.size()));

    // From the second's first "<read>" on, it received only "<read>" and "<temp?>". No identity
    // query from the search for the first reached its port.
    const QStringList asked = m_second->commandsReceived();
    const QStringList reading = asked.mid(asked.indexOf("<read>"));
    QCOMPARE(reading.count("<read>") + reading.count("<temp?>"), reading.size());
}

// The first detector does not come back in time: its part ends with the message a single
// detector gets, its file with the loss, while the second reads on after it.
void TestCliMulti::detectorNeverBackEndsOnlyItsOwnPart()
{
    constexpr int FIRST_REPLIES = 200;
    m_first->queueReplies(QStringLiteral("read"), numberedReplies(1000));
    m_first->vanishAfter(FIRST_REPLIES);
    // The second is paced at 2 ms per reply, so it is still reading when the first's time runs
    // out.
    m_second->setReplyDelay(2ms);
    m_second->queueReplies(QStringLiteral("read"), numberedReplies(100000));
    const QString firstPort = filePath("ttyFirst");
    QVERIFY(QFile::link(m_first->portName(), firstPort));
    QProcess process;
    start(process,
        { "read", "--port", firstPort, "--port", m_second->portName(), "--reconnect", "1.5",
            "--output", filePath("run-{detector}.csv") });
    QTRY_VERIFY_WITH_TIMEOUT(m_first->hasVanished(), 60000);
    // The link stays removed, so the first never returns.
    QVERIFY(QFile::remove(firstPort));
    // Waits for the log's loss message before counting the second's readings.
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains("did not come back within 1.5 s"), 120000);
    // The second must go on for 100 more readings after the first's part ended.
    const qsizetype then = m_second->commandsReceived().count("<temp?>");
    QTRY_VERIFY_WITH_TIMEOUT(m_second->commandsReceived().count("<temp?>") >= then + 100, 60000);
    QVERIFY(::kill(static_cast<pid_t>(process.processId()), SIGINT) == 0);
    const Finished done = CliProcess::finish(process, std::chrono::milliseconds(60000));

    // A detector that failed outweighs the signal.
    QCOMPARE(done.exitStatus, QProcess::NormalExit);
    QCOMPARE(done.exitCode, 1);
    // The exact single message: the detector name, the time allowed and the port it was last at.
    QCOMPARE(QString::fromUtf8(done.err),
        "velmora-cli: SIPM-A1-1042: SIPM-A1-1042 did not come back within 1.5 s; it was last at "
            + firstPort + ".\n");

    const Recording first = recordingOf(filePath("run-SIPM-A1-1042.csv"));
    QVERIFY2(first.problem.isEmpty(), qPrintable(first.problem));
    const qsizetype answered = readingsAnswered(m_first->commandsReceived(), FIRST_REPLIES);
    QVERIFY(answered >= 10);
    // Every answered reading of the first is written, and the file ends with "detector lost" after
    // the last of them.
    QCOMPARE(first.counts, oneTo(answered));
    QCOMPARE(first.events.last(), "detector lost");
    QCOMPARE(first.eventPosition.last(), answered);

    const Recording second = recordingOf(filePath("run-SIPM-A1-2077.csv"));
    QVERIFY2(second.problem.isEmpty(), qPrintable(second.problem));
    // One fewer than asked is allowed for the reading under way at the signal.
    QVERIFY(second.counts.size() >= then + 100 - 1);
    QCOMPARE(second.counts, oneTo(second.counts.size()));
    QVERIFY(m_second->commandsReceived().count("<temp?>") - second.counts.size() <= 1);
    QCOMPARE(second.events, SECOND_SETTINGS);
}

// Builds main with a QCoreApplication, since these tests need no GUI. The .moc include follows
// because Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCliMulti)
#include "tst_climulti.moc"
