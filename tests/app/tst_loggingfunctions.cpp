/*
 * Tests the logging helpers against the text they write to the log file. Each test function opens
 * a fresh log in a temporary directory in init() and closes it in cleanup(). logText() strips the
 * leading time stamp, so a row can compare the rest of the file with one expected record. The rows
 * cover how the argument lists, boolean values and traceback lines are formatted, and the last
 * test checks that debug-level helpers write nothing once debug is off.
 */
#include "StrictTest.h"
#include "Log.h"
#include "util/LoggingFunctions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The category name appears in each record where the logger name stands.
Q_LOGGING_CATEGORY(lcPresenter, "src.presenters.PdConsolePresenter")

class TestLoggingFunctions : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void messages_data();
    void messages();
    void debugRecordsFollowTheThreshold();

private:
    QString logText() const;

    QTemporaryDir m_dir;
    QString m_path;
};

void TestLoggingFunctions::init()
{
    // The base init() must still run.
    StrictTest::init();
    m_path = m_dir.filePath(QStringLiteral("functions.log"));
    QVERIFY(Log::open(m_path, true));
}

void TestLoggingFunctions::cleanup()
{
    Log::close();
}

QString TestLoggingFunctions::logText() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // Drop the time stamp: "yyyy-MM-dd HH:mm:ss,zzz - ".
    return text.mid(26);
}

void TestLoggingFunctions::messages_data()
{
    QTest::addColumn<std::function<void()>>("call");
    QTest::addColumn<QString>("expected");

    const QString debug = QStringLiteral("src.presenters.PdConsolePresenter - DEBUG - ");
    QTest::newRow("function start without values")
        << std::function<void()>([] { log_function_start(lcPresenter(), "stopThread"); })
        << debug + "Running stopThread with args: \n";
    QTest::newRow("function start with values") << std::function<void()>([] {
        log_function_start(lcPresenter(), "setBaseline",
            { { "baseline", -150 }, { "temp_comp", false }, { "port", "COM3" } });
    }) << debug + "Running setBaseline with args: baseline=-150; temp_comp=False; port=COM3\n";
    QTest::newRow("initialisation without values")
        << std::function<void()>([] { log_initialisation(lcPresenter(), "PdControlThread"); })
        << debug + "Initialising PdControlThread with args:\n\n";
    QTest::newRow("initialisation with values") << std::function<void()>([] {
        log_initialisation(lcPresenter(), "PdControlThread",
            { { "photodetector", "<SiPM>" }, { "running", true } });
    }) << debug + "Initialising PdControlThread with args:\nphotodetector=<SiPM>\nrunning=True\n";
    QTest::newRow("message") << std::function<void()>([] {
        log_message(lcPresenter(), "Connected");
    }) << QStringLiteral("src.presenters.PdConsolePresenter - INFO - Connected\n");
    QTest::newRow("warning") << std::function<void()>([] {
        log_warning(lcPresenter(), "Careful");
    }) << QStringLiteral("src.presenters.PdConsolePresenter - WARNING - Careful\n");
    QTest::newRow("traceback joins its lines") << std::function<void()>([] {
        log_traceback(
            lcPresenter(), ErrorInfo("InvalidValueError", "bad", { "Traceback:\n", "  bad\n" }));
    }) << QStringLiteral("src.presenters.PdConsolePresenter - ERROR - Traceback:\n  bad\n\n");
}

void TestLoggingFunctions::messages()
{
    QFETCH(std::function<void()>, call);
    QFETCH(QString, expected);
    call();
    QCOMPARE(logText(), expected);
}

void TestLoggingFunctions::debugRecordsFollowTheThreshold()
{
    Log::setDebug(false);
    // Both helpers log at debug level, so with debug off neither writes anything, while the INFO
    // message still appears.
    log_function_start(lcPresenter(), "hidden");
    log_initialisation(lcPresenter(), "Hidden");
    log_message(lcPresenter(), "shown");
    QCOMPARE(logText(), QStringLiteral("src.presenters.PdConsolePresenter - INFO - shown\n"));
}

QTEST_GUILESS_MAIN(TestLoggingFunctions)
#include "tst_loggingfunctions.moc"
