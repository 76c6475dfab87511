/*
 * Tests a reading recorder that writes readings and events as rows of a CSV or tab-separated file,
 * by reading each file back with readBack and comparing its rows with what was fed in. Some tests
 * feed rows directly, from a timer or from several threads. Others run a PdControlThread on a
 * VirtualPhotodetector through startMeasuring and stopMeasuring, and keep the task's readings
 * under a mutex so they can be matched row by row. init gives each test a fresh temporary folder
 * and recorder, and cleanup stops any task and waits for the pool before it destroys the task, the
 * recorder and, last, the folder. The last test runs a separate recording program named by
 * RECORDING_CHILD and kills it.
 */
#include "FileAccessError.h"
#include "FileSizeLimit.h"
#include "InvalidValueError.h"
#include "SiPM.h"
#include "StrictTest.h"
#include "VirtualPhotodetector.h"
#include "measurement/PdControlThread.h"
#include "measurement/ReadingClock.h"
#include "outputs/ReadingRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

// readBack requires a .csv file to begin with exactly these bytes, CRLF included, and strips them
// before it parses any rows.
const QByteArray CSV_HEADER = "time,elapsed_s,raw_count,count,temperature_c,event\r\n";

// One parsed row. For an event row the count and temperature captures are empty, so raw and shown
// read as 0 and temperature as an empty string.
struct Row
{
    // Wall-clock time in milliseconds since the epoch, parsed from the ISO time with its offset.
    qint64 time_ms = 0;
    // Elapsed time written as seconds with three decimals and held in milliseconds, so "3.042"
    // becomes 3042.
    qint64 elapsed_ms = 0;
    // The first value passed to record.
    qint64 raw = 0;
    // The second value passed to record; the measuring tests pass the raw count minus 100.
    qint64 shown = 0;
    // Kept as the written text so that tests can check its digits, such as "21.00" for 21.0.
    QString temperature;
    // Empty for a reading; an event row has no count or temperature.
    QString event {};
};

// A recorded file read back: its rows, or what is wrong with its form.
struct Recorded
{
    QList<Row> rows;
    // Empty when every line had the expected form; otherwise it holds the first fault found, and
    // rows is empty.
    QString problem;
};

// Reads the whole file, checks the CSV header, refuses content that does not end with a full line
// end, and then matches each line against one pattern.
Recorded readBack(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { {}, QStringLiteral("cannot open ") + path };
    QByteArray content = file.readAll();
    // Any other suffix is read as the tab-separated form with LF line ends.
    const bool csv = path.endsWith(QLatin1String(".csv"));
    if (csv) {
        if (!content.startsWith(CSV_HEADER))
            return { {}, QStringLiteral("no header") };
        content.remove(0, CSV_HEADER.size());
    }
    // CSV rows end in CRLF, text rows in LF.
    const QByteArray lineEnd = csv ? QByteArray("\r\n") : QByteArray("\n");
    // A row cut off while it was being written leaves content that does not end in a line end. A
    // file with only a header leaves empty content, which passes with no rows.
    if (!content.isEmpty() && !content.endsWith(lineEnd))
        return { {}, QStringLiteral("a torn last row") };
    // %1 is the separator. Group 1 is the ISO time with milliseconds and offset, and groups 2 and
    // 3 are whole seconds and exactly three decimals. After them comes either a count, a shown
    // count and a temperature with at least two decimals, each followed by a separator, or three
    // empty fields and the event text in group 7.
    const QString form = QStringLiteral(
        "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d)%1"
        "(\\d+)\\.(\\d{3})%1(?:(-?\\d+)%1(-?\\d+)%1(-?\\d+\\.\\d\\d+)%1|%1%1%1(.+))$");
    // Static, so each pattern is built once and reused on later calls; the text does not depend on
    // the path.
    static const QRegularExpression csvForm(form.arg(QLatin1Char(',')));
    static const QRegularExpression textForm(form.arg(QLatin1Char('\t')));
    Recorded recorded;
    // Splitting on LF leaves the CR on CSV lines; the empty piece after the final line end is
    // skipped.
    for (const QByteArray &line : content.split('\n')) {
        if (line.isEmpty())
            continue;
        // chopped(1) removes the CR that precedes LF in a CSV row.
        const QString text = QString::fromLatin1(csv ? line.chopped(1) : line);
        const QRegularExpressionMatch match = (csv ? csvForm : textForm).match(text);
        // One bad line fails the whole file, and no rows are returned.
        if (!match.hasMatch())
            return { {}, QStringLiteral("not a row: ") + text };
        // Elapsed "12.345" becomes 12 * 1000 + 345 = 12345 ms.
        recorded.rows.append(
            { QDateTime::fromString(match.captured(1), Qt::ISODateWithMs).toMSecsSinceEpoch(),
                match.captured(2).toLongLong() * 1000 + match.captured(3).toLongLong(),
                match.captured(4).toLongLong(), match.captured(5).toLongLong(), match.captured(6),
                match.captured(7) });
    }
    return recorded;
}

// A reading as the measurement task reported it, before the recorder saw it.
struct Measured
{
    qint64 raw;
    double temperature;
};

} // namespace

class TestReadingRecorder : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsInBothForms_data();
    void rowsInBothForms();
    void eventsAreRowsOfTheirOwn_data();
    void eventsAreRowsOfTheirOwn();
    void rowsKeepTheTimesTheyCarry();
    void otherSuffixesAreRefused();
    void fileThatCannotBeCreated_data();
    void fileThatCannotBeCreated();
    void existingFileIsReplaced();
    void rowsMatchTheReadingsAcrossStopAndRun();
    void rowsReachTheDiskWhileRecording();
    void rowsFromManyThreads();
    void writeFailureKeepsTheRowsWritten();
    void removedFolderEndsTheRecordingNotTheMeasurement();
    void killedProcessLeavesOnlyCompleteRows();

private:
    // A path inside this test's own temporary folder.
    QString filePath(const QString &name) const { return m_dir->filePath(name); }
    // Starts a measurement task whose every reading is recorded with a zero offset of
    // 100 and kept in m_readings.
    void startMeasuring();
    // Asks the task to stop, waits for its finished flag and then the pool, and drops it; the
    // recorder keeps its file open across runs.
    void stopMeasuring();
    // A copy taken under the mutex.
    QList<Measured> readings() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ReadingRecorder> m_recorder;
    // Created on the first startMeasuring and kept until cleanup, so a second run in the same test
    // uses the same port.
    std::unique_ptr<VirtualPhotodetector> m_simulator;
    QThreadPool m_pool;
    std::shared_ptr<PdControlThread> m_task;
    // Filled on the task's thread as each reading is taken, and its end marked there too:
    // handed over by a mutex and an atomic of our own, not by Qt's event queue.
    mutable std::mutex m_readingsMutex;
    QList<Measured> m_readings;
    // Set on the task's thread by its finished signal and polled by stopMeasuring.
    std::atomic<bool> m_taskFinished = false;
};

void TestReadingRecorder::init()
{
    // The base class's own setup runs before this test's state is built.
    StrictTest::init();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_recorder = std::make_unique<ReadingRecorder>();
    // The member outlives each test, so readings from the last test are dropped here.
    m_readings.clear();
}

void TestReadingRecorder::cleanup()
{
    // The task is stopped first so that waitForDone can return.
    if (m_task)
        m_task->stopThread();
    QVERIFY(m_pool.waitForDone(30000));
    // Delivers any events still queued for this thread before the objects are destroyed.
    QCoreApplication::sendPostedEvents();
    m_task.reset();
    m_recorder.reset();
    m_simulator.reset();
    // The folder goes last, after the recorder has been destroyed.
    m_dir.reset();
}

void TestReadingRecorder::startMeasuring()
{
    if (!m_simulator) {
        m_simulator = std::make_unique<VirtualPhotodetector>();
        QVERIFY(m_simulator->isValid());
    }
    // A new detector object for each run, on the simulator's port.
    auto detector = std::make_shared<SiPM>(m_simulator->portName());
    m_task = std::make_shared<PdControlThread>(detector);
    // Both connected before the task runs, as the recorder takes rows from any thread.
    connect(
        m_task->signalObject(), &MeasureSignals::data_signal, this,
        [this](int count, double temperature) {
            const std::lock_guard lock(m_readingsMutex);
            m_readings.append({ count, temperature });
            // Recording inside the lock keeps m_readings in the same order as the calls to record,
            // which rowsMatchTheReadingsAcrossStopAndRun compares one by one.
            m_recorder->record(count, count - 100, temperature);
        },
        Qt::DirectConnection);
    // Cleared before the task starts, so a flag left by an earlier run cannot end stopMeasuring
    // early.
    m_taskFinished = false;
    connect(
        m_task->signalObject(), &MeasureSignals::finished, this, [this] { m_taskFinished = true; },
        Qt::DirectConnection);
    startTask(m_pool, m_task);
}

void TestReadingRecorder::stopMeasuring()
{
    m_task->stopThread();
    // QTRY keeps the event loop turning while it polls, for up to 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(m_taskFinished, 30000);
    QVERIFY(m_pool.waitForDone(30000));
    m_task.reset();
}

QList<Measured> TestReadingRecorder::readings() const
{
    const std::lock_guard lock(m_readingsMutex);
    // A copy of its own: a shared one would let the task's next append decide alone,
    // from the count of sharers, whether to grow the storage in place.
    return { m_readings.cbegin(), m_readings.cend() };
}

void TestReadingRecorder::rowsInBothForms_data()
{
    QTest::addColumn<QString>("name");
    // The same checks run on both file forms.
    QTest::newRow("csv") << "run.csv";
    QTest::newRow("text") << "run.txt";
}

void TestReadingRecorder::rowsInBothForms()
{
    QFETCH(QString, name);
    // Their time fields are unused. The rows cover a negative raw count, a large one, and a
    // temperature with three decimals that must be kept as written.
    const QList<Row> given { { 0, 0, 1500, 1400, "23.45" }, { 0, 0, -3, -103, "25.00" },
        { 0, 0, 16777215, 16777115, "23.456" } };

    // The times before and after bracket every row's wall-clock time.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    m_recorder->start(filePath(name));
    QVERIFY(m_recorder->isRecording());
    QCOMPARE(m_recorder->path(), filePath(name));
    for (const Row &row : given)
        m_recorder->record(row.raw, row.shown, row.temperature.toDouble());
    // The pause puts the fourth row at least 20 ms after the first, which is checked at the end.
    QTest::qWait(20);
    m_recorder->record(7, 7, 21.0);
    m_recorder->finish();
    // A second finish must leave the counts and the file unchanged.
    m_recorder->finish();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    QVERIFY(!m_recorder->isRecording());
    QCOMPARE(m_recorder->rowsRecorded(), 4);
    QCOMPARE(m_recorder->rowsWritten(), 4);
    const Recorded recorded = readBack(filePath(name));
    QVERIFY2(recorded.problem.isEmpty(), qPrintable(recorded.problem));
    QCOMPARE(recorded.rows.size(), 4);
    for (qsizetype i = 0; i < given.size(); ++i) {
        QCOMPARE(recorded.rows[i].raw, given[i].raw);
        QCOMPARE(recorded.rows[i].shown, given[i].shown);
        QCOMPARE(recorded.rows[i].temperature, given[i].temperature);
    }
    // 21.0 is written with two decimals.
    QCOMPARE(recorded.rows[3].temperature, QStringLiteral("21.00"));
    for (const Row &row : recorded.rows) {
        QVERIFY(row.time_ms >= before && row.time_ms <= after);
        QVERIFY(row.elapsed_ms <= after - before);
    }
    QVERIFY(recorded.rows[3].elapsed_ms >= recorded.rows[0].elapsed_ms + 20);
}

void TestReadingRecorder::eventsAreRowsOfTheirOwn_data()
{
    // Runs on the same csv and text cases as rowsInBothForms.
    rowsInBothForms_data();
}

// Events take their place among the readings in the order given, and count as rows
// written but not as readings.
void TestReadingRecorder::eventsAreRowsOfTheirOwn()
{
    QFETCH(QString, name);
    // Recorded before start, so it is not in the file.
    m_recorder->recordEvent(QStringLiteral("before the start"));
    m_recorder->start(filePath(name));
    m_recorder->record(1500, 1400, 23.5);
    m_recorder->recordEvent(QStringLiteral("detector lost"));
    // An empty event writes no row: only three events appear among the five rows.
    m_recorder->recordEvent(QString());
    m_recorder->recordEvent(QStringLiteral("reconnected after 2.5 s"));
    m_recorder->record(1501, 1401, 23.5);
    QTest::qWait(20);
    m_recorder->recordEvent(QStringLiteral("marker 1: lamp off"));
    m_recorder->finish();
    // After finish, so it is not in the file either.
    m_recorder->recordEvent(QStringLiteral("after the end"));

    // rowsRecorded and readingsWritten count only readings; rowsWritten also counts the three
    // events.
    QCOMPARE(m_recorder->rowsRecorded(), 2);
    QCOMPARE(m_recorder->readingsWritten(), 2);
    QCOMPARE(m_recorder->rowsWritten(), 5);
    const Recorded recorded = readBack(filePath(name));
    QVERIFY2(recorded.problem.isEmpty(), qPrintable(recorded.problem));
    QStringList events;
    QList<qint64> raws;
    for (const Row &row : recorded.rows) {
        events << row.event;
        // -1 marks an event row in the list of counts.
        raws << (row.event.isEmpty() ? row.raw : -1);
    }
    QCOMPARE(events,
        QStringList({ QString(), "detector lost", "reconnected after 2.5 s", QString(),
            "marker 1: lamp off" }));
    QCOMPARE(raws, QList<qint64>({ 1500, -1, -1, 1501, -1 }));
    // An event keeps its own time.
    QVERIFY(recorded.rows[4].elapsed_ms >= recorded.rows[0].elapsed_ms + 20);
}

// Readings and events are written with the times they were stamped with where they
// happened, never with the time they reached the recorder; what happened before the
// recording began is not part of it.
void TestReadingRecorder::rowsKeepTheTimesTheyCarry()
{
    ReadingClock clock;
    const auto now = [] { return std::chrono::steady_clock::now(); };
    // Stamped before the recording's start; the 5 ms wait keeps it before start.
    const Reading early = clock.reading(1499, 23.5, now());
    QTest::qWait(5);
    const Stamp start = clock.now();
    // Elapsed times are measured from the monotonic part of this start stamp.
    m_recorder->start(filePath("run.csv"), start.monotonic);
    QTest::qWait(20);
    const Reading first = clock.reading(1500, 23.5, now());
    QTest::qWait(20);
    const Stamp marked = clock.now();
    QTest::qWait(20);
    const Reading second = clock.reading(1501, 23.5, now());
    // Handed over late: each keeps its own time.
    QTest::qWait(50);
    // The early reading and the marker stamped 1 ms before start are both left out, which leaves
    // three rows.
    m_recorder->record(early);
    m_recorder->recordEvent(QStringLiteral("marker 2"), clock.stampOf(start.monotonic - 1ms));
    m_recorder->record(first);
    m_recorder->recordEvent(QStringLiteral("marker 1: lamp off"), marked);
    m_recorder->record(second);
    m_recorder->finish();

    const Recorded recorded = readBack(filePath("run.csv"));
    QVERIFY2(recorded.problem.isEmpty(), qPrintable(recorded.problem));
    QCOMPARE(recorded.rows.size(), 3);
    const std::vector<Stamp> stamps { first.time, marked, second.time };
    for (std::size_t row = 0; row < stamps.size(); ++row) {
        const Row &written = recorded.rows[qsizetype(row)];
        QCOMPARE(written.time_ms, stamps[row].wall_ms);
        // Elapsed time is the monotonic difference in whole milliseconds, so a reading about 20 ms
        // after start reads as 0.020 s.
        QCOMPARE(written.elapsed_ms,
            std::chrono::duration_cast<std::chrono::milliseconds>(
                stamps[row].monotonic - start.monotonic)
                .count());
    }
    QCOMPARE(recorded.rows[0].raw, qint64(1500));
    QCOMPARE(recorded.rows[1].event, QStringLiteral("marker 1: lamp off"));
}

void TestReadingRecorder::otherSuffixesAreRefused()
{
    // The suffix is refused before any file is created.
    QVERIFY_THROWS_EXCEPTION(InvalidValueError, m_recorder->start(filePath("run.dat")));
    QVERIFY(!QFile::exists(filePath("run.dat")));
    QVERIFY(!m_recorder->isRecording());
}

void TestReadingRecorder::fileThatCannotBeCreated_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing folder") << "missing/run.csv";
    // A path whose parent is a regular file, which the test creates just below.
    QTest::newRow("through a regular file") << "plain.txt/run.csv";
}

void TestReadingRecorder::fileThatCannotBeCreated()
{
    QFETCH(QString, path);
    QFile plain(filePath("plain.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    QVERIFY_THROWS_EXCEPTION(FileAccessError, m_recorder->start(filePath(path)));
    QVERIFY(!m_recorder->isRecording());
    // After a failed start, record adds nothing.
    m_recorder->record(1, 1, 20.0);
    QCOMPARE(m_recorder->rowsRecorded(), 0);
}

void TestReadingRecorder::existingFileIsReplaced()
{
    QFile old(filePath("run.csv"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // If the old file were kept or appended to, these bytes would fail the header check.
    old.write(QByteArray(100000, 'x'));
    old.close();

    m_recorder->start(filePath("run.csv"));
    m_recorder->record(1, 1, 20.0);
    m_recorder->finish();

    const Recorded recorded = readBack(filePath("run.csv"));
    QVERIFY2(recorded.problem.isEmpty(), qPrintable(recorded.problem));
    QCOMPARE(recorded.rows.size(), 1);
}

void TestReadingRecorder::rowsMatchTheReadingsAcrossStopAndRun()
{
    // One recording spans two measurement runs with a stop between them.
    m_recorder->start(filePath("run.csv"));
    startMeasuring();
    QTRY_VERIFY_WITH_TIMEOUT(readings().size() >= 50, 30000);
    stopMeasuring();
    const qsizetype firstRun = readings().size();
    startMeasuring();
    QTRY_VERIFY_WITH_TIMEOUT(readings().size() >= firstRun + 50, 30000);
    stopMeasuring();
    m_recorder->finish();
    const QList<Measured> measured = readings();

    const Recorded recorded = readBack(filePath("run.csv"));
    QVERIFY2(recorded.problem.isEmpty(), qPrintable(recorded.problem));
    // Every reading from both runs reached the file, with none lost at the stop or restart.
    QCOMPARE(recorded.rows.size(), measured.size());
    QCOMPARE(m_recorder->rowsWritten(), measured.size());
    for (qsizetype i = 0; i < measured.size(); ++i) {
        QCOMPARE(recorded.rows[i].raw, measured[i].raw);
        QCOMPARE(recorded.rows[i].shown, measured[i].raw - 100);
        QCOMPARE(recorded.rows[i].temperature.toDouble(), measured[i].temperature);
        if (i > 0)
            QVERIFY(recorded.rows[i].elapsed_ms >= recorded.rows[i - 1].elapsed_ms);
    }
}

void TestReadingRecorder::rowsReachTheDiskWhileRecording()
{
    QSignalSpy written(m_recorder.get(), &ReadingRecorder::rowsWrittenChanged);
    m_recorder->start(filePath("run.txt"));
    for (int i = 0; i < 1000; ++i)
        m_recorder->record(i, i, 20.0);

    // Checked while the recorder is still recording, with no finish.
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->rowsWritten(), 1000, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        !written.isEmpty() && written.last().at(0).toLongLong() == 1000, 10000);
    QVERIFY(m_recorder->isRecording());
    const Recorded recorded = readBack(filePath("run.txt"));
    QVERIFY2(recorded.problem.isEmpty(), qPrintable(recorded.problem));
    QCOMPARE(recorded.rows.size(), 1000);
    // The file is read back while the recorder still has it open.
    QCOMPARE(recorded.rows.last().raw, 999);
}

void TestReadingRecorder::rowsFromManyThreads()
{
    constexpr int threads = 4;
    constexpr int perThread = 5000;
    m_recorder->start(filePath("run.csv"));
    {
        // The jthreads join at the end of the block, so every record call has returned before
        // finish.
        std::vector<std::jthread> callers;
        for (int t = 0; t < threads; ++t) {
            callers.emplace_back([this, t] {
                for (int i = 0; i < perThread; ++i)
                    m_recorder->record(t * 1000000 + i, i, 20.0);
            });
        }
    }
    m_recorder->finish();

    const Recorded recorded = readBack(filePath("run.csv"));
    QVERIFY2(recorded.problem.isEmpty(), qPrintable(recorded.problem));
    QCOMPARE(recorded.rows.size(), threads * perThread);
    QList<qint64> next(threads, 0);
    for (const Row &row : recorded.rows) {
        const qsizetype thread = row.raw / 1000000;
        // Each thread's rows must appear in its own order, whatever the interleaving.
        QCOMPARE(row.shown, next[thread]++);
    }
    // Every thread's 5000 rows are present.
    QCOMPARE(next, QList<qint64>(threads, perThread));
}

// Rows written before the failure stay, and nothing of the failed batch: the file
// ends after a whole row.
void TestReadingRecorder::writeFailureKeepsTheRowsWritten()
{
    QSignalSpy failed(m_recorder.get(), &ReadingRecorder::failed);
    // The file's writes are expected to fail once it reaches this size while limit is in scope.
    const FileSizeLimit limit(200000);
    QVERIFY(limit.isValid());
    m_recorder->start(filePath("run.csv"));
    qint64 next = 0;
    QTimer feed;
    connect(&feed, &QTimer::timeout, this, [this, &next] {
        for (int i = 0; i < 10; ++i, ++next)
            m_recorder->record(next, next, 20.0);
    });
    // Ten rows every 5 ms, until the failure arrives.
    feed.start(5);
    QVERIFY(failed.wait(30000));
    feed.stop();

    // Failed carries the path, the rows written and an ErrorInfo, and it is emitted exactly once.
    QCOMPARE(failed.size(), 1);
    const QList<QVariant> arguments = failed.takeFirst();
    QCOMPARE(arguments.at(0).toString(), filePath("run.csv"));
    const qint64 rowsWritten = arguments.at(1).toLongLong();
    const auto error = arguments.at(2).value<ErrorInfo>();
    QCOMPARE(error.kind(), QStringLiteral("FileAccessError"));
    QVERIFY2(error.message().contains(filePath("run.csv")), qPrintable(error.message()));
    QVERIFY(!m_recorder->isRecording());
    QCOMPARE(m_recorder->rowsWritten(), rowsWritten);
    QVERIFY(rowsWritten > 0);

    const Recorded recorded = readBack(filePath("run.csv"));
    QVERIFY2(recorded.problem.isEmpty(), qPrintable(recorded.problem));
    QCOMPARE(recorded.rows.size(), rowsWritten);
    // Counts run 0, 1, 2 with no gap, so no part of the failed batch is in the file.
    for (qsizetype i = 0; i < recorded.rows.size(); ++i)
        QCOMPARE(recorded.rows[i].raw, i);

    const qint64 recordedRows = m_recorder->rowsRecorded();
    m_recorder->record(1, 1, 20.0);
    // Record after the failure adds nothing.
    QCOMPARE(m_recorder->rowsRecorded(), recordedRows);
    m_recorder->finish();
    // takeFirst emptied the spy, so finish after a failure emits no second failure.
    QCOMPARE(failed.size(), 0);
}

// An open file whose folder is removed still takes every write on Linux, into a file
// that no longer exists; the recorder has to notice.
void TestReadingRecorder::removedFolderEndsTheRecordingNotTheMeasurement()
{
    QSignalSpy failed(m_recorder.get(), &ReadingRecorder::failed);
    const QString folder = filePath("runs");
    QVERIFY(QDir().mkpath(folder));
    m_recorder->start(folder + QStringLiteral("/run.csv"));
    startMeasuring();
    // Some rows must be on disk before the folder is removed.
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->rowsWritten() > 0, 30000);

    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(failed.wait(30000));

    const QList<QVariant> arguments = failed.takeFirst();
    QCOMPARE(arguments.at(0).toString(), folder + QStringLiteral("/run.csv"));
    const auto error = arguments.at(2).value<ErrorInfo>();
    QVERIFY2(error.message().contains(QStringLiteral("removed")), qPrintable(error.message()));
    QVERIFY(!m_recorder->isRecording());
    const qsizetype readingsAtFailure = readings().size();
    // More than ten further readings show that the measurement continues after the recording has
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(readings().size() > readingsAtFailure + 10, 30000);
    stopMeasuring();
}

void TestReadingRecorder::killedProcessLeavesOnlyCompleteRows()
{
    const QString path = filePath("run.csv");
    QProcess child;
    // The program's path comes from the environment, and the file path is its only argument.
    child.start(qEnvironmentVariable("RECORDING_CHILD"), { path });
    QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
    qint64 written = 0;
    QByteArray output;
    // Reads until the program reports 2000 rows on disk; a 30 s silence also ends the loop.
    while (written < 2000 && child.waitForReadyRead(30000)) {
        output += child.readAllStandardOutput();
        const QList<QByteArray> lines = output.split('\n');
        // The last piece may be a line still being written.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].startsWith("written "))
                written = lines[i].mid(8).toLongLong();
        }
    }
    // On failure, this shows the last 200 bytes of the program's output.
    QVERIFY2(written >= 2000, output.right(200).constData());

    // On Unix, kill sends SIGKILL, so the recorder gets no chance to finish its file.
    child.kill();
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const Recorded recorded = readBack(path);
    QVERIFY2(recorded.problem.isEmpty(), qPrintable(recorded.problem));
    // More rows than the last report may have reached the disk.
    QVERIFY(recorded.rows.size() >= written);
    for (qsizetype i = 0; i < recorded.rows.size(); ++i)
        QCOMPARE(recorded.rows[i].raw, i);
}

QTEST_GUILESS_MAIN(TestReadingRecorder)
#include "tst_readingrecorder.moc"
