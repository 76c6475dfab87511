/*
 * Exercises two pieces. Log sends Qt's logging categories into one file in a fixed record form.
 * LogFileClaim picks a free, numbered log name for each running program. recordsIn splits a
 * written file back into records at their time stamps, so most cases log through Qt's category
 * macros and then compare records. init gives each case a clean log path in one temporary
 * directory, and cleanup closes the log and resets the debug threshold, so neither leaks into the
 * next case. The cross-process cases run the child program named by the LOG_CLAIM_CHILD
 * environment variable and talk to it over its standard input and output.
 */
#include "Log.h"
#include "LogFileClaim.h"
#include "StrictTest.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// These names appear verbatim in the records checked below; uncategorised qWarning output is
// expected under root as well.
Q_LOGGING_CATEGORY(lcWindow, "src.MainWindow")
Q_LOGGING_CATEGORY(lcRootLogger, "root")

namespace {

// The first line of a child's standard output, without its line end.
QString firstLine(QProcess &child)
{
    // Loops because data may arrive in pieces short of a full line; after 30 s without new data it
    // returns empty, so the caller's comparison fails instead of hanging.
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(30000))
            return {};
    }
    // trimmed drops the line end the child prints after the name.
    return QString::fromLocal8Bit(child.readLine()).trimmed();
}

bool startChild(QProcess &child, const QString &wanted)
{
    // With LOG_CLAIM_CHILD unset the program name is empty, the start fails and waitForStarted
    // returns false.
    child.start(qEnvironmentVariable("LOG_CLAIM_CHILD"), { wanted });
    return child.waitForStarted(30000);
}

QStringList recordsIn(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives no records, which the callers' size checks then catch.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // A record starts with its time stamp; continuation lines do not.
    static const QRegularExpression start(
        QStringLiteral(R"((?m)^(?=\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - ))"));
    // The lookahead matches an empty position, so each stamp stays at the head of its record and
    // SkipEmptyParts drops the empty piece before the first one. Example: a message "Traceback:\n
    // InvalidValueError: bad" stays one record, since the indented line has no stamp.
    QStringList records = text.split(start, Qt::SkipEmptyParts);
    return records;
}

} // namespace

class TestLog : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordForm_data();
    void recordForm();
    void multiLineMessageIsOneRecord();
    void thresholdSwitchesEveryLogger();
    void openReplacesTheFile();
    void unwritablePathLeavesLoggingToQt();
    void nameTakenByAnythingButOurOwnFileIsLeftAlone_data();
    void nameTakenByAnythingButOurOwnFileIsLeftAlone();
    void qtWarningsStillReachThePreviousHandler();
    void threadsNeverTearRecords();
    void numberedName_data();
    void numberedName();
    void secondProgramLeavesTheFirstOnesLog();
    void nameOfAProgramThatDiedIsTakenOver();
    void claimsInOneProgramTakeTheNextFreeName();

private:
    // One directory serves every case of the object, and init removes only the log file itself, so
    // other files made by earlier cases stay.
    QTemporaryDir m_dir;
    QString m_path;
};

void TestLog::init()
{
    StrictTest::init();
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("Tavrin Velmora.log"));
    // Any log left by an earlier case would make the name look taken to open and to the claim
    // cases.
    QFile::remove(m_path);
}

void TestLog::cleanup()
{
    // Done here rather than inside each case so that a failed check, which returns early, still
    // leaves no log open and no debug threshold set for the next case.
    Log::close();
    Log::setDebug(false);
}

void TestLog::recordForm_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    // Stamp form is year-month-day hour:minute:second,milliseconds with three digits, so 45 ms
    // prints as 045.
    const QString prefix = QStringLiteral("2026-12-16 09:08:07,045 - src.MainWindow - ");
    QTest::newRow("debug") << int(QtDebugMsg) << prefix + "DEBUG - hello\n";
    QTest::newRow("info") << int(QtInfoMsg) << prefix + "INFO - hello\n";
    QTest::newRow("warning") << int(QtWarningMsg) << prefix + "WARNING - hello\n";
    // QtCriticalMsg is written as ERROR, not CRITICAL.
    QTest::newRow("error") << int(QtCriticalMsg) << prefix + "ERROR - hello\n";
}

void TestLog::recordForm()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    // A fixed time lets the whole line be compared; 9:8:7.045 must come out zero-padded as
    // 09:08:07,045.
    const QDateTime time(QDate(2026, 12, 16), QTime(9, 8, 7, 45));
    QCOMPARE(Log::formatRecord(
                 time, QStringLiteral("src.MainWindow"), QtMsgType(type), QStringLiteral("hello")),
        expected);
}

void TestLog::multiLineMessageIsOneRecord()
{
    QVERIFY(Log::open(m_path, false));
    // The message already ends in a newline and the record adds its own, hence the double newline
    // checked below.
    qCCritical(lcRootLogger).noquote() << "Traceback:\n  InvalidValueError: bad\n";
    qCInfo(lcWindow).noquote() << "after";
    const QStringList records = recordsIn(m_path);
    // Two records means the three-line message was written as one record, not split at its line
    // ends.
    QCOMPARE(records.size(), 2);
    QVERIFY(records[0].endsWith(" - root - ERROR - Traceback:\n  InvalidValueError: bad\n\n"));
    QVERIFY(records[1].endsWith(" - src.MainWindow - INFO - after\n"));
}

void TestLog::thresholdSwitchesEveryLogger()
{
    QVERIFY(Log::open(m_path, false));
    QVERIFY(!Log::isDebug());
    // Opened with false, so debug is off and this record is dropped.
    qCDebug(lcWindow) << "hidden one";
    qCInfo(lcWindow) << "shown one";
    // One switch governs both categories: the root logger was never enabled on its own, yet its
    // debug record appears.
    Log::setDebug(true);
    QVERIFY(Log::isDebug());
    qCDebug(lcWindow) << "shown two";
    qCDebug(lcRootLogger) << "shown three";
    Log::setDebug(false);
    qCDebug(lcRootLogger) << "hidden two";
    qCWarning(lcRootLogger) << "shown four";

    const QString text = recordsIn(m_path).join(QString());
    QVERIFY(!text.contains("hidden"));
    QVERIFY(text.contains("src.MainWindow - INFO - shown one"));
    QVERIFY(text.contains("src.MainWindow - DEBUG - shown two"));
    QVERIFY(text.contains("root - DEBUG - shown three"));
    QVERIFY(text.contains("root - WARNING - shown four"));
}

void TestLog::openReplacesTheFile()
{
    QVERIFY(Log::open(m_path, false));
    qCInfo(lcWindow) << "first run";
    Log::close();
    // Reopening truncates, so only the second run's record remains.
    QVERIFY(Log::open(m_path, false));
    qCInfo(lcWindow) << "second run";
    const QStringList records = recordsIn(m_path);
    QCOMPARE(records.size(), 1);
    QVERIFY(records[0].contains("second run"));
}

void TestLog::unwritablePathLeavesLoggingToQt()
{
    QFile plain(m_dir.filePath(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A path through a regular file can never be created.
    QVERIFY(!Log::open(plain.fileName() + QStringLiteral("/velmora.log"), false));
    // Logging after the refused open must still go through without failing the case.
    qCInfo(lcWindow) << "still fine";
}

void TestLog::nameTakenByAnythingButOurOwnFileIsLeftAlone_data()
{
    QTest::addColumn<QString>("taker");
    QTest::newRow("symbolic link to a file") << "link";
    QTest::newRow("symbolic link to nowhere") << "dangling link";
    QTest::newRow("hard link to a file") << "hard link";
    QTest::newRow("file of another user") << "foreign file";
    QTest::newRow("named pipe") << "fifo";
}

void TestLog::nameTakenByAnythingButOurOwnFileIsLeftAlone()
{
    QFETCH(QString, taker);
    // This file's content must be unchanged afterwards, whatever the log name was made to point
    // at.
    const QString target = m_dir.filePath(QStringLiteral("precious.txt"));
    QFile precious(target);
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.write("keep me\n");
    precious.close();
    // Byte form of the path for the POSIX calls below.
    const QByteArray path = QFile::encodeName(m_path);

    if (taker == QLatin1String("link")) {
        QVERIFY(QFile::link(target, m_path));
    } else if (taker == QLatin1String("dangling link")) {
        // The link target does not exist; open must not create it by following the link.
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("created-by-us")), m_path));
    } else if (taker == QLatin1String("hard link")) {
        // A second name for the same file, so any write through the log path would change
        // precious.txt.
        QCOMPARE(::link(QFile::encodeName(target).constData(), path.constData()), 0);
    } else if (taker == QLatin1String("foreign file")) {
        QVERIFY(QFile::copy(target, m_path));
        // Gives the copy another owner and group; where that is not permitted the row is skipped
        // rather than failed.
        if (::chown(path.constData(), 65534, 65534) != 0)
            QSKIP("changing a file's owner needs root");
    } else {
        // A named pipe with no reader, which an ordinary open for writing would wait on.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    }

    // Each kind of taker must make open fail rather than write through, follow or replace the
    // name.
    QVERIFY(!Log::open(m_path, false));
    qCInfo(lcWindow) << "not written anywhere it should not be";
    QVERIFY(precious.open(QIODevice::ReadOnly));
    QCOMPARE(precious.readAll(), QByteArray("keep me\n"));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("created-by-us"))));
    // The other user's file must keep its content, so open did not truncate it.
    if (taker == QLatin1String("foreign file")) {
        QFile foreign(m_path);
        QVERIFY(foreign.open(QIODevice::ReadOnly));
        QCOMPARE(foreign.readAll(), QByteArray("keep me\n"));
    }
}

void TestLog::qtWarningsStillReachThePreviousHandler()
{
    QVERIFY(Log::open(m_path, false));
    // Qt Test's own handler is the one before ours: the warning must reach it.
    QTest::ignoreMessage(QtWarningMsg, "a warning of Qt's own");
    // ignoreMessage makes Qt Test expect this warning and fail if it never arrives, so the check
    // proves the message reached Qt Test's handler as well as our file.
    qWarning("a warning of Qt's own");
    QVERIFY(recordsIn(m_path).join(QString()).contains("root - WARNING - a warning of Qt's own"));
}

void TestLog::threadsNeverTearRecords()
{
    // Debug on, because the threads log with qCDebug.
    QVERIFY(Log::open(m_path, true));
    constexpr int threadCount = 8;
    constexpr int perThread = 400;
    // Long two-line records, 200 x's plus a second line, give concurrent writes more room to
    // overlap.
    const QString payload = QString(200, QLatin1Char('x'));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value so each thread keeps its own number; payload is shared read-only
        // and outlives the joins.
        threads.emplace_back([t, &payload] {
            for (int i = 0; i < perThread; ++i)
                qCDebug(lcWindow).noquote() << QStringLiteral("thread %1 record %2 %3\nline two %1")
                                                   .arg(t)
                                                   .arg(i)
                                                   .arg(payload);
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    const QStringList records = recordsIn(m_path);
    // 8 threads times 400 gives 3200 records: none lost and none merged.
    QCOMPARE(records.size(), threadCount * perThread);
    // Anchored on the whole record: one stamp, the first line with exactly 200 x's, and a second
    // line naming the same thread through \1. A single digit suffices for the thread because there
    // are only 8.
    static const QRegularExpression whole(QStringLiteral(
        R"(^\S+ \S+ - src\.MainWindow - DEBUG - thread (\d) record (\d+) x{200}\nline two \1\n$)"));
    // Expected next record number per thread: a thread's records must appear in the order it wrote
    // them, 0 to 399, though threads may interleave.
    QList<int> next(threadCount, 0);
    for (const QString &record : records) {
        const QRegularExpressionMatch match = whole.match(record);
        QVERIFY2(match.hasMatch(), qPrintable(record));
        const int thread = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), next[thread]++);
    }
}

void TestLog::numberedName_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");

    // Number 1 is the wanted name itself; from 2 on, " (n)" goes before the suffix, so 2 turns
    // "Tavrin Velmora.log" into "Tavrin Velmora (2).log".
    QTest::newRow("the first is the wanted name")
        << "/tmp/Tavrin Velmora.log" << 1 << "/tmp/Tavrin Velmora.log";
    QTest::newRow("second console")
        << "/tmp/Tavrin Velmora.log" << 2 << "/tmp/Tavrin Velmora (2).log";
    QTest::newRow("command-line tool")
        << "/var/tmp/Tavrin Velmora CLI.log" << 9 << "/var/tmp/Tavrin Velmora CLI (9).log";
    // With no suffix the number is appended at the end.
    QTest::newRow("without a suffix") << "/tmp/velmora" << 3 << "/tmp/velmora (3)";
}

void TestLog::numberedName()
{
    QFETCH(QString, wanted);
    QFETCH(int, number);
    QFETCH(QString, name);
    QCOMPARE(LogFileClaim::nameNumbered(wanted, number), name);
}

// A second program started while the first still logs takes the next name; the
// first one's log keeps what it wrote before and after.
void TestLog::secondProgramLeavesTheFirstOnesLog()
{
    QProcess first;
    QVERIFY(startChild(first, m_path));
    // The child prints its name only after opening its log, so reading it back waits until the
    // first program holds the wanted name.
    QCOMPARE(firstLine(first), m_path);

    // This process sees the wanted name held by the child and takes number 2.
    const LogFileClaim second(m_path);
    const QString secondPath = m_dir.filePath(QStringLiteral("Tavrin Velmora (2).log"));
    QCOMPARE(second.path(), secondPath);
    QVERIFY(!second.isWanted());
    QVERIFY(Log::open(second.path(), false));
    qCInfo(lcWindow) << "second program";
    // Closing the child's input ends its read loop; it then closes its log and exits with 0.
    first.write("after the second started\n");
    first.closeWriteChannel();
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitCode(), 0);

    // The child's file holds only its own two records, none from this process.
    const QStringList records = recordsIn(m_path);
    QCOMPARE(records.size(), 2);
    QVERIFY2(records[0].endsWith(" - child - INFO - started\n"), qPrintable(records[0]));
    QVERIFY2(records[1].endsWith(" - child - INFO - after the second started\n"),
        qPrintable(records[1]));
    const QStringList own = recordsIn(secondPath);
    QCOMPARE(own.size(), 1);
    QVERIFY(own[0].endsWith(" - src.MainWindow - INFO - second program\n"));
}

void TestLog::nameOfAProgramThatDiedIsTakenOver()
{
    QProcess first;
    QVERIFY(startChild(first, m_path));
    QCOMPARE(firstLine(first), m_path);
    // kill ends the child at once, without the cleanup of a normal exit.
    first.kill();
    QVERIFY(first.waitForFinished(30000));
    // Killed, it could not take its lock file away.
    QVERIFY(QFile::exists(m_path + QStringLiteral(".lock")));

    // The lock file of a dead program does not hold the name: the claim gets the wanted path
    // again.
    const LogFileClaim claim(m_path);

    QCOMPARE(claim.path(), m_path);
    QVERIFY(claim.isWanted());
}

void TestLog::claimsInOneProgramTakeTheNextFreeName()
{
    std::vector<LogFileClaim> claims;
    // The claims stay alive in the vector, so each keeps its name and the next one takes the next
    // number, 1 up to NAMES.
    for (int number = 1; number <= LogFileClaim::NAMES; ++number) {
        claims.emplace_back(m_path);
        QCOMPARE(claims.back().path(), LogFileClaim::nameNumbered(m_path, number));
    }
    // Every name is held.
    QCOMPARE(LogFileClaim(m_path).path(), QString());

    // Dropping the second claim frees number 2, and a new claim takes that gap rather than any
    // later name.
    claims.erase(claims.begin() + 1);
    QCOMPARE(LogFileClaim(m_path).path(), LogFileClaim::nameNumbered(m_path, 2));
    claims.clear();
    // With every claim gone the wanted name itself is free again.
    QCOMPARE(LogFileClaim(m_path).path(), m_path);
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
