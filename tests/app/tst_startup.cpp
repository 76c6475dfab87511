/*
 * Starts the built GUI program as a child process with its temporary folder, settings folder and
 * platform redirected into the test's folder, then checks what it writes to its log file, standard
 * output and standard error, and what it saves as settings. init deletes the log a previous test
 * left, and cleanup kills any run still going. Each test calls start first. waitForLog then polls
 * the log file, waitForStandardError gathers standard error into m_errors, and records splits the
 * log into logger, level and message. Most tests wait for the "Starting application" record, which
 * ends startup, before checking anything else.
 */
#include "StrictTest.h"
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One parsed log line, as filled by records(): the logger name, the level word and the rest of the
// line as the message.
struct Record
{
    QString logger;
    QString level;
    QString message;
};

} // namespace

// Runs the real program with its temporary folder pointed at a folder of the test,
// so that its log lands there.
class TestStartup : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void normalStartLogsOnlyInfo();
    void debugStartLogsEveryStageInOrder();
    void secondStartReplacesTheLog();
    void helpNamesTheOptions();
    void versionNamesTheProgramAndItsVersion_data();
    void versionNamesTheProgramAndItsVersion();
    void unknownOptionIsRefused();
    void startsWithoutALogFile();
    void logNameTakenByALinkIsLeftAlone();
    void withoutADisplayTheReasonReachesStandardError();
    void terminationSavesTheSettingsAndEndsCleanly();

private:
    void start(const QStringList &arguments, const QString &tempDir,
        const QProcessEnvironment &changes = {});
    bool waitForStandardError(const QString &text);
    bool waitForLog(const QString &text, int milliseconds = 60000);
    QString logText() const;
    QList<Record> records() const;
    void stop();

    // One folder for the whole test object, since QTest runs every test function on the same
    // instance; it holds the log, the settings under config and the files tests create, so init
    // must clear the log between tests.
    QTemporaryDir m_dir;
    // The program under test, reused by every test; secondStartReplacesTheLog and
    // terminationSavesTheSettingsAndEndsCleanly start it twice in one test.
    QProcess m_process;
    // Everything the program has written to standard error since it started.
    QString m_errors;
};

void TestStartup::init()
{
    StrictTest::init();
    QVERIFY(m_dir.isValid());
    // Without this, waitForLog and the version test's existence check could find the log of an
    // earlier test's run, because m_dir outlives each test.
    QFile::remove(m_dir.filePath(QStringLiteral("Tavrin Velmora.log")));
}

void TestStartup::cleanup()
{
    // Kills a run the test left going, so the next test's start does not find m_process still
    // busy.
    stop();
}

void TestStartup::start(
    const QStringList &arguments, const QString &tempDir, const QProcessEnvironment &changes)
{
    // Starts from the test's own environment and overrides only what must point into the test
    // folder. changes is inserted last, so a test can replace these defaults too, as the display
    // test does with QT_QPA_PLATFORM.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tempDir);
    // The offscreen platform lets windows open without any display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Settings land under m_dir/config, where terminationSavesTheSettingsAndEndsCleanly reads them
    // back as an INI file.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(changes);
    // A new run starts with nothing gathered, so waitForStandardError matches only text from this
    // run.
    m_errors.clear();
    m_process.setProcessEnvironment(environment);
    // Where the licence windows find their texts, as scripts/run.sh starts it.
    m_process.setWorkingDirectory(QFileInfo(qEnvironmentVariable("VELMORA_EXECUTABLE")).path());
    m_process.start(qEnvironmentVariable("VELMORA_EXECUTABLE"), arguments);
    // A failed QVERIFY here fails the test but returns only from this helper, so the caller's own
    // checks still run and fail after it.
    QVERIFY(m_process.waitForStarted());
}

void TestStartup::stop()
{
    // Nothing to do when the program has already exited on its own, as after --help or --version.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // kill ends the program at once, without its own shutdown. waitForFinished then collects it
    // before the next start reuses m_process.
    m_process.kill();
    m_process.waitForFinished();
}

QString TestStartup::logText() const
{
    QFile file(m_dir.filePath(QStringLiteral("Tavrin Velmora.log")));
    // A log that does not exist yet reads as empty text, which waitForLog treats as not found yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool TestStartup::waitForLog(const QString &text, int milliseconds)
{
    // Polls every 50 ms until the text appears, the program exits or the deadline passes. The
    // default of 60000 ms leaves room for a slow start.
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        if (logText().contains(text))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return logText().contains(text);
        // qWait keeps the event loop running while it waits, unlike a plain sleep.
        QTest::qWait(50);
    }
    return false;
}

QList<Record> TestStartup::records() const
{
    // Matches a timestamp with milliseconds after a comma, then logger, level and message, each
    // separated by " - ". Any line that does not match is left out of the result.
    static const QRegularExpression form(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - (\S+) - (DEBUG|INFO|WARNING|ERROR) - (.*)$)"));
    QList<Record> result;
    for (const QString &line : logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = form.match(line);
        if (match.hasMatch())
            result << Record { match.captured(1), match.captured(2), match.captured(3) };
    }
    return result;
}

void TestStartup::normalStartLogsOnlyInfo()
{
    start({}, m_dir.path());
    // The last startup record is in the file, so every earlier stage record is there too.
    QVERIFY(waitForLog(QStringLiteral("Starting application")));
    QStringList startupInfo;
    for (const Record &record : records()) {
        // Checked for every logger, not only src: a normal start may log nothing at DEBUG level.
        // The offending message is shown on failure.
        QVERIFY2(record.level != QLatin1String("DEBUG"), qPrintable(record.message));
        // Only the src logger's records are the startup stages; other loggers may log INFO records
        // as well.
        if (record.logger == QLatin1String("src"))
            startupInfo << record.message;
    }
    QCOMPARE(startupInfo,
        QStringList({ "Loading third-party packages", "Loading Tavrin packages",
            "Loading application modules", "Starting application" }));
}

void TestStartup::debugStartLogsEveryStageInOrder()
{
    // --debug adds DEBUG stages around and between the four INFO stages of a normal start.
    start({ QStringLiteral("--debug") }, m_dir.path());
    QVERIFY(waitForLog(QStringLiteral("Starting application")));
    QStringList startup;
    for (const Record &record : records()) {
        if (record.logger == QLatin1String("src"))
            startup << record.level + QLatin1Char(' ') + record.message;
    }
    const QStringList expected {
        "DEBUG Show splash screen",
        "INFO Loading third-party packages",
        "DEBUG C++ standard library loaded",
        "DEBUG Version parser loaded",
        "DEBUG QtCore loaded",
        "DEBUG QtGui loaded",
        "DEBUG QtWidgets loaded",
        "DEBUG QtSvgWidgets loaded",
        "DEBUG QCustomPlot loaded",
        "DEBUG Icon fonts loaded",
        "DEBUG QtSerialPort loaded",
        "INFO Loading Tavrin packages",
        "DEBUG TavrinDeviceFinder loaded",
        "DEBUG TavrinFileFunctions loaded",
        "DEBUG TavrinWidgets loaded",
        "DEBUG TavrinPlotWidgets loaded",
        "INFO Loading application modules",
        "DEBUG views loaded",
        "DEBUG presenters loaded",
        "DEBUG models loaded",
        "DEBUG util loaded",
        "DEBUG MainWindow loaded",
        "DEBUG Starting main window",
        "DEBUG Closing splash screen",
        "INFO Starting application",
    };
    // Comparing whole lists checks the order and fails on any stage that is missing, extra or
    // repeated.
    QCOMPARE(startup, expected);
}

void TestStartup::secondStartReplacesTheLog()
{
    start({}, m_dir.path());
    QVERIFY(waitForLog(QStringLiteral("Starting application")));
    // The first run is killed, so the second run finds the log exactly as the first run left it.
    stop();
    start({}, m_dir.path());
    QVERIFY(waitForLog(QStringLiteral("Starting application")));
    // The stage record appears once, so the second run started a new file; an appended file would
    // hold it twice.
    QCOMPARE(logText().count(QStringLiteral("Loading third-party packages")), 1);
}

void TestStartup::helpNamesTheOptions()
{
    start({ QStringLiteral("--help") }, m_dir.path());
    // --help prints its text and exits without opening a window.
    QVERIFY(m_process.waitForFinished());
    QCOMPARE(m_process.exitCode(), 0);
    const QString help = QString::fromUtf8(m_process.readAllStandardOutput());
    QVERIFY(help.contains(QStringLiteral("--debug")));
    QVERIFY(help.contains(QStringLiteral("Run the application with debug logging.")));
    QVERIFY(help.contains(QStringLiteral("--simulate")));
}

void TestStartup::versionNamesTheProgramAndItsVersion_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("long") << QStringList { "--version" };
    QTest::newRow("short") << QStringList { "-v" };
    // --version is still answered when another option follows it.
    QTest::newRow("before another option") << QStringList { "--version", "--simulate" };
}

void TestStartup::versionNamesTheProgramAndItsVersion()
{
    QFETCH(QStringList, arguments);

    start(arguments, m_dir.path());
    QVERIFY(m_process.waitForFinished());

    QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process.exitCode(), 0);
    QCOMPARE(m_process.readAllStandardOutput(), QByteArray("velmora 1.0.0\n"));
    QCOMPARE(m_process.readAllStandardError(), QByteArray());
    // Answered before anything starts: no log, no window.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("Tavrin Velmora.log"))));
}

void TestStartup::unknownOptionIsRefused()
{
    start({ QStringLiteral("--frobnicate") }, m_dir.path());
    QVERIFY(m_process.waitForFinished());
    // Any nonzero exit code counts as a refusal.
    QVERIFY(m_process.exitCode() != 0);
    QVERIFY(
        QString::fromUtf8(m_process.readAllStandardError()).contains(QStringLiteral("frobnicate")));
}

bool TestStartup::waitForStandardError(const QString &text)
{
    // m_errors only grows over a run, so a second call also finds text gathered by the first,
    // whatever order the two texts arrived in.
    const QDeadlineTimer deadline(60000);
    // Stops early once the program has exited; the read after the loop collects what arrived
    // before the exit.
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        if (m_errors.contains(text))
            return true;
        // Blocks up to 100 ms for more output instead of spinning.
        m_process.waitForReadyRead(100);
    }
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
    if (!m_errors.contains(text))
        qInfo().noquote() << "standard error:" << m_errors;
    return m_errors.contains(text);
}

void TestStartup::startsWithoutALogFile()
{
    // A plain file used as the temporary folder: no log file can be created inside it.
    QFile plain(m_dir.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    start({}, plain.fileName());
    QVERIFY(waitForStandardError(QStringLiteral("Could not create the log file")));
    // Without the file, the records go to standard error.
    QVERIFY(waitForStandardError(QStringLiteral("Starting application")));
    // Still running: failing to create the log does not stop the program.
    QCOMPARE(m_process.state(), QProcess::Running);
}

void TestStartup::logNameTakenByALinkIsLeftAlone()
{
    QFile other(m_dir.filePath(QStringLiteral("someone-elses.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("not a log\n");
    other.close();
    // The log's name is taken by a symbolic link to another file; the program must not write
    // through it.
    QVERIFY(QFile::link(other.fileName(), m_dir.filePath(QStringLiteral("Tavrin Velmora.log"))));

    start({}, m_dir.path());
    QVERIFY(waitForStandardError(QStringLiteral("Could not create the log file")));
    QVERIFY(waitForStandardError(QStringLiteral("Starting application")));
    QCOMPARE(m_process.state(), QProcess::Running);
    // The linked file still holds only its own line, so nothing was written through the link.
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("not a log\n"));
}

void TestStartup::withoutADisplayTheReasonReachesStandardError()
{
    QProcessEnvironment changes;
    // xcb with a display name that cannot exist makes the connection fail. WAYLAND_DISPLAY is
    // emptied so the outcome does not depend on a session the machine may have.
    changes.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    changes.insert(QStringLiteral("DISPLAY"), QStringLiteral(":velmora-no-display"));
    changes.insert(QStringLiteral("WAYLAND_DISPLAY"), QString());
    start({}, m_dir.path(), changes);
    QVERIFY(waitForStandardError(QStringLiteral("could not connect to display")));
    // The program may already have exited by the time its message was read.
    if (m_process.state() != QProcess::NotRunning)
        QVERIFY(m_process.waitForFinished(60000));
    // Either a crash or a nonzero exit code passes; the run must only not end as a success.
    QVERIFY(m_process.exitStatus() == QProcess::CrashExit || m_process.exitCode() != 0);
}

void TestStartup::terminationSavesTheSettingsAndEndsCleanly()
{
    start({ QStringLiteral("--simulate") }, m_dir.path());
    QVERIFY(waitForLog(QStringLiteral("Starting application")));
    // terminate asks the program to end, unlike stop()'s kill, and the checks below require a
    // normal exit with code 0.
    m_process.terminate();
    QVERIFY(m_process.waitForFinished(60000));
    QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process.exitCode(), 0);

    // Reads the file the program wrote under the XDG_CONFIG_HOME that start set.
    QSettings stored(
        m_dir.filePath(QStringLiteral("config/Tavrin/Velmora.conf")), QSettings::IniFormat);
    // Values the first run saved: maximised as 1 and a data length of 1000. The theme only has to
    // be present.
    QCOMPARE(stored.value(QStringLiteral("src.MainWindow/maximised")).toInt(), 1);
    QVERIFY(stored.contains(QStringLiteral("src.MainWindow/theme")));
    QCOMPARE(
        stored.value(QStringLiteral("src.presenters.DataPlotPresenter/data_length")).toInt(), 1000);

    // The next start reads what this one saved.
    stored.setValue(QStringLiteral("src.MainWindow/theme"), QStringLiteral("light"));
    stored.setValue(QStringLiteral("src.presenters.DataPlotPresenter/data_length"), 4321);
    // sync writes the changes to disk before the program starts and reads them.
    stored.sync();
    // With --debug the program logs the settings it applies, which is how the next checks see the
    // values read back.
    start({ QStringLiteral("--debug") }, m_dir.path());
    QVERIFY(waitForLog(QStringLiteral("Configuration loaded")));
    QVERIFY(logText().contains(
        QStringLiteral("src.MainWindow - DEBUG - Setting UI stylesheet to light")));
    QVERIFY(
        logText().contains(QStringLiteral("Running updateDataLength with args: data_length=4321")));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
