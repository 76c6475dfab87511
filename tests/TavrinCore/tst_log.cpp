#include "StrictTest.h"
#include "Log.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcWindow, "src.MainWindow")
Q_LOGGING_CATEGORY(lcRootLogger, "root")

namespace {

QStringList recordsIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // A record starts with its time stamp; continuation lines do not.
    static const QRegularExpression start(QStringLiteral(R"((?m)^(?=\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - ))"));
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
    void threadsNeverTearRecords();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TestLog::init()
{
    StrictTest::init();
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("Tavrin Velmora.log"));
}

void TestLog::cleanup()
{
    Log::close();
    Log::setDebug(false);
}

void TestLog::recordForm_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    const QString prefix = QStringLiteral("2026-12-16 09:08:07,045 - src.MainWindow - ");
    QTest::newRow("debug") << int(QtDebugMsg) << prefix + "DEBUG - hello\n";
    QTest::newRow("info") << int(QtInfoMsg) << prefix + "INFO - hello\n";
    QTest::newRow("warning") << int(QtWarningMsg) << prefix + "WARNING - hello\n";
    QTest::newRow("error") << int(QtCriticalMsg) << prefix + "ERROR - hello\n";
}

void TestLog::recordForm()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    const QDateTime time(QDate(2026, 12, 16), QTime(9, 8, 7, 45));
    QCOMPARE(Log::formatRecord(time, QStringLiteral("src.MainWindow"), QtMsgType(type),
                               QStringLiteral("hello")),
             expected);
}

void TestLog::multiLineMessageIsOneRecord()
{
    QVERIFY(Log::open(m_path, false));
    qCCritical(lcRootLogger).noquote() << "Traceback:\n  InvalidValueError: bad\n";
    qCInfo(lcWindow).noquote() << "after";
    const QStringList records = recordsIn(m_path);
    QCOMPARE(records.size(), 2);
    QVERIFY(records[0].endsWith(" - root - ERROR - Traceback:\n  InvalidValueError: bad\n\n"));
    QVERIFY(records[1].endsWith(" - src.MainWindow - INFO - after\n"));
}

void TestLog::thresholdSwitchesEveryLogger()
{
    QVERIFY(Log::open(m_path, false));
    QVERIFY(!Log::isDebug());
    qCDebug(lcWindow) << "hidden one";
    qCInfo(lcWindow) << "shown one";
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
    qCInfo(lcWindow) << "still fine";
}

void TestLog::threadsNeverTearRecords()
{
    QVERIFY(Log::open(m_path, true));
    constexpr int threadCount = 8;
    constexpr int perThread = 400;
    const QString payload = QString(200, QLatin1Char('x'));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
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
    QCOMPARE(records.size(), threadCount * perThread);
    static const QRegularExpression whole(QStringLiteral(
        R"(^\S+ \S+ - src\.MainWindow - DEBUG - thread (\d) record (\d+) x{200}\nline two \1\n$)"));
    QList<int> next(threadCount, 0);
    for (const QString &record : records) {
        const QRegularExpressionMatch match = whole.match(record);
        QVERIFY2(match.hasMatch(), qPrintable(record));
        const int thread = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), next[thread]++);
    }
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
