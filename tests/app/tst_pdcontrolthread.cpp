/*
 * Runs a PdControlThread task on a thread pool against a VirtualPhotodetector on a serial port,
 * and checks its measuring loop through the signals it queues and the commands the simulator
 * records. init gives each test a fresh log, simulator and SiPM on the simulator's port. makeTask
 * connects every signal to a lambda that appends a short text to m_events, so expectations are
 * ordered string lists. start() reuses a task already made, clears the command history and hands
 * the task to the pool. waitForEnd() drains the pool and then the queued signals, and cleanup
 * stops any running task so nothing leaks into the next test.
 */
#include "Log.h"
#include "SiPM.h"
#include "StrictTest.h"
#include "VirtualPhotodetector.h"
#include "measurement/PdControlThread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

// What a misbehaving detector starts doing once measuring is under way.
using Misbehaviour = std::function<void(VirtualPhotodetector &, PdControlThread &)>;

class TestPdControlThread : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void portThatCannotBeOpened();
    void stopEndsAfterTheCurrentCycle();
    void disconnectEndsWithFinishedThenDisconnect();
    void unparsableRepliesAreDroppedSilently_data();
    void unparsableRepliesAreDroppedSilently();
    void lostConnectionEndsTheLoop();
    void detectorFallingSilentEndsTheLoop();
    void misbehavingDetectorNeverRecordsAWrongNumber_data();
    void misbehavingDetectorNeverRecordsAWrongNumber();
    void oneSilentReadingIsDroppedOnly();
    void onlyTheLastQueuedBaselineIsWritten();
    void pendingChangesAreWrittenInOrderBeforeTheReading();
    void changeQueuedWhileRunningIsWrittenOnce();
    void failedChangeIsReportedOnceAndEndsTheLoop_data();
    void failedChangeIsReportedOnceAndEndsTheLoop();
    void debugRecordsOfRequestsAndSteps();

private:
    // Tests that must queue requests before the loop starts call this themselves and keep the
    // result in m_task, which start() then reuses instead of making another.
    std::shared_ptr<PdControlThread> makeTask();
    void start();
    // Waits for the task's end, then for every signal it queued.
    void waitForEnd();
    // One "data" entry is appended per data_signal, so this is the number of readings delivered so
    // far.
    int dataCount() const { return m_events.count(QStringLiteral("data")); }
    int commandCount(const QString &command) const;
    QString logText() const;

    // The task runs here, and waitForDone on this pool is how the tests learn that the loop has
    // returned.
    QThreadPool m_pool;
    std::unique_ptr<QTemporaryDir> m_logDir;
    std::unique_ptr<VirtualPhotodetector> m_simulator;
    // Shared with the task; isConnected() is checked after each ending to see that the port was
    // closed.
    std::shared_ptr<SiPM> m_detector;
    std::shared_ptr<PdControlThread> m_task;
    // Texts of the signals in the order this thread handled them, such as "data", "finished",
    // "disconnect_pd", "baseline N", "com_error <kind>" or "unhandled <kind>".
    QStringList m_events;
    // Count and temperature of each data_signal, checked against what the simulator was told to
    // answer.
    QList<std::pair<int, double>> m_readings;
    // The most recent com_error, kept so its message and text can be examined after the loop ends.
    ErrorInfo m_lastError;
};

void TestPdControlThread::init()
{
    StrictTest::init();
    m_logDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_logDir->isValid());
    // Each test logs into its own temporary file, which logText reads back for the debug-record
    // checks.
    QVERIFY(Log::open(m_logDir->filePath("test.log"), true));
    m_simulator = std::make_unique<VirtualPhotodetector>();
    QVERIFY(m_simulator->isValid());
    m_simulator->setZeroDuration(50ms);
    // These 1 s values are the time-outs the elapsed-time checks count on, such as three read
    // time-outs taking at least 2900 ms.
    m_detector = std::make_shared<SiPM>(m_simulator->portName(), 115200, 1.0, 1.0);
    m_events.clear();
    m_readings.clear();
    m_lastError = {};
}

void TestPdControlThread::cleanup()
{
    // Asking a still-running loop to stop lets waitForDone below return instead of running into
    // its limit.
    if (m_task)
        m_task->stopThread();
    QVERIFY(m_pool.waitForDone(30000));
    // Signals a failed test left queued must not reach the next test.
    QCoreApplication::sendPostedEvents();
    // The task holds the detector, so it is released first, then the detector, then the simulator
    // serving the port.
    m_task.reset();
    m_detector.reset();
    m_simulator.reset();
    // The log is closed before the directory holding its file is removed.
    Log::close();
    m_logDir.reset();
}

std::shared_ptr<PdControlThread> TestPdControlThread::makeTask()
{
    auto task = std::make_shared<PdControlThread>(m_detector);
    // The signal object lives in this thread while the loop emits from a pool thread, so these
    // default connections are queued and m_events grows only when this thread handles posted
    // events.
    const MeasureSignals *signalObject = task->signalObject();
    connect(signalObject, &MeasureSignals::baseline, this,
        [this](int baseline) { m_events << QStringLiteral("baseline %1").arg(baseline); });
    connect(signalObject, &MeasureSignals::com_error, this, [this](const ErrorInfo &error) {
        // Only the kind is kept in the entry, so rows compare against texts like "com_error
        // SerialPortError".
        m_events << QStringLiteral("com_error ") + error.kind();
        m_lastError = error;
    });
    connect(
        signalObject, &MeasureSignals::data_signal, this, [this](int count, double temperature) {
            m_events << QStringLiteral("data");
            m_readings.append({ count, temperature });
        });
    connect(signalObject, &MeasureSignals::disconnect_pd, this,
        [this] { m_events << QStringLiteral("disconnect_pd"); });
    connect(signalObject, &MeasureSignals::finished, this,
        [this] { m_events << QStringLiteral("finished"); });
    connect(signalObject, &MeasureSignals::unhandled_signal, this, [this](const ErrorInfo &error) {
        m_events << QStringLiteral("unhandled ") + error.kind();
    });
    return task;
}

void TestPdControlThread::start()
{
    if (!m_task)
        m_task = makeTask();
    // The constructor's identity queries are not part of the loop.
    m_simulator->clearCommandsReceived();
    startTask(m_pool, m_task);
}

void TestPdControlThread::waitForEnd()
{
    // The pool is drained first so the loop has surely returned; the posted signals are then
    // delivered, and the wait for "finished" spins the event loop in case it is still on its way.
    QVERIFY(m_pool.waitForDone(30000));
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY_WITH_TIMEOUT(m_events.contains(QStringLiteral("finished")), 10000);
    // Delivers anything posted while the wait above was running, so every test sees the full
    // sequence.
    QCoreApplication::sendPostedEvents();
}

int TestPdControlThread::commandCount(const QString &command) const
{
    return m_simulator->commandsReceived().count(command);
}

QString TestPdControlThread::logText() const
{
    QFile file(m_logDir->filePath("test.log"));
    // An unreadable log gives an empty text, which makes every contains check fail and print the
    // record that was looked for.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void TestPdControlThread::portThatCannotBeOpened()
{
    m_task = makeTask();
    // Another program holding the port is what keeps it from opening.
    QSerialPort holder(m_simulator->portName());
    QVERIFY(holder.open(QIODevice::ReadWrite));

    start();
    waitForEnd();

    // A port that does not open gives exactly one SerialPortError, no readings and no
    // disconnect_pd.
    QCOMPARE(m_events, QStringList({ "com_error SerialPortError", "finished" }));
    QVERIFY(!m_detector->isConnected());
}

void TestPdControlThread::stopEndsAfterTheCurrentCycle()
{
    // A 20 ms reply delay makes it likely that the stop lands in the middle of a cycle.
    m_simulator->setReplyDelay(20ms);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(dataCount() >= 2, 10000);

    m_task->stopThread();
    waitForEnd();

    QCOMPARE(m_events.last(), QStringLiteral("finished"));
    QVERIFY(!m_events.contains(QStringLiteral("disconnect_pd")));
    // The cycle under way completed: every count read was read with its
    // temperature and reported.
    QCOMPARE(commandCount("<read>"), dataCount());
    QCOMPARE(commandCount("<temp?>"), dataCount());
    QVERIFY(!m_detector->isConnected());
}

void TestPdControlThread::disconnectEndsWithFinishedThenDisconnect()
{
    start();
    QTRY_VERIFY_WITH_TIMEOUT(dataCount() >= 1, 10000);

    m_task->disconnectPd();
    waitForEnd();

    // disconnectPd still ends with finished, and disconnect_pd comes after it exactly once.
    QCOMPARE(m_events.mid(m_events.size() - 2), QStringList({ "finished", "disconnect_pd" }));
    QCOMPARE(m_events.count(QStringLiteral("disconnect_pd")), 1);
    QVERIFY(!m_detector->isConnected());
}

void TestPdControlThread::unparsableRepliesAreDroppedSilently_data()
{
    // Each row makes one query get a reply the loop cannot parse; while such replies last, no
    // signal at all may come.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");

    QTest::newRow("count not a number") << "read"
                                        << "<read abc>";
    QTest::newRow("temperature not a number") << "temp?"
                                              << "<temp warm>";
    QTest::newRow("invalid command") << "read"
                                     << "<Invalid Command>";
    QTest::newRow("no word at all") << "read"
                                    << "<>";
}

void TestPdControlThread::unparsableRepliesAreDroppedSilently()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    // The simulator answers the bare command, here "read" or "temp?", with the given line until
    // clearReplies.
    m_simulator->setReply(command, reply);
    start();

    // Three reads with no event show that the failures are dropped rather than reported and that
    // they do not end the loop.
    QTRY_VERIFY_WITH_TIMEOUT(commandCount("<read>") >= 3, 10000);
    QCOMPARE(m_events, QStringList());

    m_simulator->clearReplies();
    QTRY_VERIFY_WITH_TIMEOUT(dataCount() >= 1, 10000);
    m_task->stopThread();
    waitForEnd();
    QCOMPARE(m_events.count(QStringLiteral("finished")), 1);
    // After the normal replies return, the only entries are the readings plus a single finished,
    // so no error was reported at any point.
    QCOMPARE(m_events.size(), dataCount() + 1);
}

void TestPdControlThread::lostConnectionEndsTheLoop()
{
    start();
    QTRY_VERIFY_WITH_TIMEOUT(dataCount() >= 1, 10000);

    // The port vanishes under a running loop, which must end with a DeviceConnectionError just
    // before finished.
    m_simulator->vanishAfter(1);
    waitForEnd();

    QCOMPARE(m_events.mid(m_events.size() - 2),
        QStringList({ "com_error DeviceConnectionError", "finished" }));
    QVERIFY(!m_detector->isConnected());
}

void TestPdControlThread::detectorFallingSilentEndsTheLoop()
{
    m_task = makeTask();
    // Thirty readings of two replies each, then nothing, with the line still open.
    m_simulator->fallSilentAfter(60);
    start();
    waitForEnd();

    // Sixty replies at two per reading give thirty readings, after which every read times out.
    QCOMPARE(dataCount(), 30);
    QCOMPARE(m_events.mid(30), QStringList({ "com_error DeviceConnectionError", "finished" }));
    // One read time-out for each of the silent readings, and no more.
    QCOMPARE(commandCount("<read>"), 30 + PdControlThread::SILENT_CYCLES);
    QVERIFY(!m_detector->isConnected());
    QVERIFY2(m_lastError.message().endsWith(QLatin1String("gave no reply in 3 readings in a row")),
        qPrintable(m_lastError.message()));
    // The error's text also carries its cause, the reply time-out of the read.
    QVERIFY(m_lastError.text().contains(QLatin1String("caused by ReplyTimeoutError")));
}

void TestPdControlThread::misbehavingDetectorNeverRecordsAWrongNumber_data()
{
    // Each row applies a misbehaviour after two good readings; the columns say whether the loop
    // must survive it and which temperatures may appear in the records.
    QTest::addColumn<Misbehaviour>("misbehaviour");
    // Empty: the measurement goes on, for at least `lasting` ms; otherwise the kind of
    // error that ends it.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("lasting");
    QTest::addColumn<QList<double>>("temperatures");
    // A signal the task must have sent besides readings, if any.
    QTest::addColumn<QString>("event");

    // Matches the "<temp 24.50>" reply the test sets, so this is the only temperature a
    // well-behaved reading can carry.
    const QList<double> genuine { 24.5 };
    const auto reply = [](const char *command, const char *text) {
        return Misbehaviour([=](VirtualPhotodetector &d, PdControlThread &) {
            d.setReply(QString::fromLatin1(command), QString::fromLatin1(text));
        });
    };
    // Pushes the given line onto the port without any command having asked for it.
    const auto unasked = [](const char *line) {
        return Misbehaviour(
            [=](VirtualPhotodetector &d, PdControlThread &) { d.sendUnasked(line, 170); });
    };
    const QString unreadable = QStringLiteral("UnreadableRepliesError");

    // A read answered with the baseline word is never taken as a count; when every read is
    // answered like this, the loop ends as unreadable.
    QTest::newRow("count answered with another query's word")
        << reply("read", "<baseline 31>") << unreadable << 0 << genuine << QString();
    QTest::newRow("temperature answered with the count's word")
        << reply("temp?", "<read 777>") << unreadable << 0 << genuine << QString();
    // Unasked count lines must not become readings, so every recorded count stays 4242 while
    // measuring goes on for a second.
    QTest::newRow("unasked counts while measuring")
        << unasked("<read 777>\r\n") << QString() << 1000 << genuine << QString();
    // An unasked line that carries the awaited word and comes before the answer
    // cannot be told from it; one that names the other query never counts.
    QTest::newRow("unasked temperatures while measuring")
        << unasked("<temp 30.00>\r\n") << QString() << 1000 << QList<double> { 24.5, 30.0 }
        << QString();
    // "<read 98" arrives, then "7>" 1.5 s later, past the 1 s read time-out; neither half nor the
    // two joined may be recorded as 987.
    QTest::newRow("count split across the read time-out") << Misbehaviour(
        [](VirtualPhotodetector &d, PdControlThread &) {
            d.queueSplitReply(QStringLiteral("read"), "<read 98", "7>\r\n", 1500ms);
        }) << QString() << 0 << genuine << QString();
    // Each out-of-range count is queued once; the loop goes on and none of them may be recorded.
    QTest::newRow("counts beyond the detector's range") << Misbehaviour([](VirtualPhotodetector &d,
                                                                            PdControlThread &) {
        d.queueReplies(QStringLiteral("read"),
            { "<read 16777216>", "<read 2147483647>", "<read 1234567890>", "<read -16777216>" });
    }) << QString() << 0 << genuine << QString();
    QTest::newRow("every count with an exponent")
        << reply("read", "<read 1e3>") << unreadable << 0 << genuine << QString();
    QTest::newRow("every count of twenty digits")
        << reply("read", "<read 12345678901234567890>") << unreadable << 0 << genuine << QString();
    // Every reply is made invalid UTF-8, which must end the loop as unreadable.
    QTest::newRow("every reply not UTF-8") << Misbehaviour(
        [](VirtualPhotodetector &d, PdControlThread &) {
            d.setFault(VirtualPhotodetector::Fault::InvalidUtf8);
        }) << unreadable << 0 << genuine << QString();
    QTest::newRow("endless bytes without a line end")
        << Misbehaviour([](VirtualPhotodetector &d, PdControlThread &) { d.sendEndlessLine(); })
        << unreadable << 0 << genuine << QString();
    // Forty thousand replies alternating unreadable and good never form a run of two unreadable
    // ones, so the loop must still be measuring after 4000 ms.
    QTest::newRow("every other count unreadable, for longer than the loop bears a run of them")
        << Misbehaviour([](VirtualPhotodetector &d, PdControlThread &) {
               QStringList replies;
               for (int i = 0; i < 20000; ++i)
                   replies << QStringLiteral("<read 1e3>") << QStringLiteral("<read 4242>");
               d.queueReplies(QStringLiteral("read"), replies);
           })
        << QString() << 4000 << genuine << QString();
    QTest::newRow("zeroing answered with another word") << Misbehaviour(
        [](VirtualPhotodetector &d, PdControlThread &task) {
            d.setReply(QStringLiteral("zero"), QStringLiteral("<baseline 4980>"));
            // Zeroing answered with the baseline word does not end the loop; the value from that
            // reply must come out as a "baseline 4980" signal.
            task.setAutoZero();
        }) << QString() << 0 << genuine << QStringLiteral("baseline 4980");
}

// Each row: two good readings, then the detector misbehaves. Every reading recorded
// must be the device's answer to its own command.
void TestPdControlThread::misbehavingDetectorNeverRecordsAWrongNumber()
{
    QFETCH(Misbehaviour, misbehaviour);
    QFETCH(QString, ending);
    QFETCH(int, lasting);
    QFETCH(QList<double>, temperatures);
    QFETCH(QString, event);
    m_simulator->setReply(QStringLiteral("read"), QStringLiteral("<read 4242>"));
    m_simulator->setReply(QStringLiteral("temp?"), QStringLiteral("<temp 24.50>"));
    m_task = makeTask();
    start();
    QTRY_VERIFY_WITH_TIMEOUT(dataCount() >= 2, 10000);

    QElapsedTimer clock;
    // Timed from the start of the misbehaviour, so durations are measured from it and not from the
    // start of the loop.
    clock.start();
    misbehaviour(*m_simulator, *m_task);
    // An empty ending means the loop must outlast the misbehaviour: at least the given time and
    // twenty further readings.
    if (ending.isEmpty()) {
        const int before = dataCount();
        // Readings emitted before the misbehaviour may still be queued, so an expected
        // event is waited for rather than assumed to have come with them.
        QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() >= lasting && dataCount() >= before + 20
                && (event.isEmpty() || m_events.contains(event)),
            60000);
        m_task->stopThread();
        waitForEnd();
        QCOMPARE(m_events.last(), QStringLiteral("finished"));
        // Surviving rows may end only through the stop, with no com_error of any kind.
        QCOMPARE(m_events.filter(QStringLiteral("com_error")), QStringList());
    } else {
        // The loop must end on its own, with the row's error kind as the last event before
        // finished.
        waitForEnd();
        QCOMPARE(
            m_events.mid(m_events.size() - 2), QStringList({ "com_error " + ending, "finished" }));
        QVERIFY2(m_lastError.message().contains(QLatin1String("cannot be read")),
            qPrintable(m_lastError.message()));
        // No sooner than three read time-outs of 1 s.
        QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
    }
    QVERIFY(!m_detector->isConnected());
    // Whatever the row, every recorded count is the device's real answer 4242, and each
    // temperature is one the row allows.
    for (const auto &[count, temperature] : std::as_const(m_readings)) {
        QCOMPARE(count, 4242);
        QVERIFY2(temperatures.contains(temperature), qPrintable(QString::number(temperature)));
    }
    if (!event.isEmpty())
        QVERIFY2(m_events.contains(event), qPrintable(m_events.join(QStringLiteral(", "))));
}

void TestPdControlThread::oneSilentReadingIsDroppedOnly()
{
    m_task = makeTask();
    // A 1.2 s delay exceeds the 1 s read time-out, so the first read times out and its reply
    // arrives late.
    m_simulator->setReplyDelay(1200ms);
    start();
    // The first reading's reply comes after its wait; it is not taken for a later one.
    QTRY_VERIFY_WITH_TIMEOUT(commandCount("<read>") >= 1, 10000);
    m_simulator->setReplyDelay(0ms);
    QTRY_VERIFY_WITH_TIMEOUT(dataCount() >= 3, 10000);
    m_task->stopThread();
    waitForEnd();
    QCOMPARE(m_events.count(QStringLiteral("finished")), 1);
    // Only readings and finished: the late reply was neither recorded for a later read nor
    // reported as an error.
    QCOMPARE(m_events.size(), dataCount() + 1);
}

void TestPdControlThread::onlyTheLastQueuedBaselineIsWritten()
{
    m_task = makeTask();
    m_task->setBaseline(100);
    m_task->setBaseline(250);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(dataCount() >= 1, 10000);
    m_task->stopThread();
    waitForEnd();

    const QStringList commands = m_simulator->commandsReceived();
    // Two baselines queued before the start give a single write, with the second value.
    QCOMPARE(commands.filter(QStringLiteral("<baseline")), QStringList({ "<baseline 250>" }));
    QCOMPARE(m_simulator->baseline(), 250);
}

void TestPdControlThread::pendingChangesAreWrittenInOrderBeforeTheReading()
{
    m_task = makeTask();
    m_task->setChangePrecision(2);
    m_task->setToggleTempComp(true);
    m_task->setBaseline(-150);
    m_task->setAutoZero();
    start();
    QTRY_VERIFY_WITH_TIMEOUT(dataCount() >= 1, 10000);
    m_task->stopThread();
    waitForEnd();

    // Queued as precision, tcomp, baseline, zero, but written as zero, baseline, tcomp, precision,
    // all before the first read and temperature query.
    QCOMPARE(m_simulator->commandsReceived().mid(0, 6),
        QStringList(
            { "<zero>", "<baseline -150>", "<tcomp 1>", "<precision 2>", "<read>", "<temp?>" }));
    // The first signal is a baseline and the first reading follows it; no other baseline signal
    // comes.
    QVERIFY2(
        m_events.first().startsWith(QStringLiteral("baseline ")), qPrintable(m_events.join(", ")));
    QCOMPARE(m_events.at(1), QStringLiteral("data"));
    QCOMPARE(m_events.filter(QStringLiteral("baseline")).size(), 1);
    QCOMPARE(m_simulator->baseline(), -150);
    QCOMPARE(m_simulator->precision(), 2);
    QVERIFY(m_simulator->tempCompensation());
}

void TestPdControlThread::changeQueuedWhileRunningIsWrittenOnce()
{
    start();
    QTRY_VERIFY_WITH_TIMEOUT(dataCount() >= 1, 10000);

    m_task->setChangePrecision(3);
    QTRY_COMPARE_WITH_TIMEOUT(commandCount("<precision 3>"), 1, 10000);
    const int readsAfterChange = commandCount("<read>");
    // More than two further reads without a second precision write show that the change is not
    // repeated in later cycles.
    QTRY_VERIFY_WITH_TIMEOUT(commandCount("<read>") > readsAfterChange + 2, 10000);

    m_task->stopThread();
    waitForEnd();
    QCOMPARE(commandCount("<precision 3>"), 1);
    QCOMPARE(m_simulator->precision(), 3);
}

void TestPdControlThread::failedChangeIsReportedOnceAndEndsTheLoop_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expectedError");

    // Each row makes the one queued change fail with a different reply, mapped to the error kind
    // expected from it.
    QTest::newRow("zeroing refused") << "zero"
                                     << "<Invalid Command>"
                                     << "com_error CommandError";
    QTest::newRow("zeroing garbled") << "zero"
                                     << "<zero x>"
                                     << "com_error InvalidValueError";
    QTest::newRow("baseline refused") << "baseline 250"
                                      << "<Invalid Command>"
                                      << "com_error CommandError";
    QTest::newRow("precision garbled") << "precision 2"
                                       << "<>"
                                       << "com_error InvalidResponseError";
}

void TestPdControlThread::failedChangeIsReportedOnceAndEndsTheLoop()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QFETCH(QString, expectedError);
    m_simulator->setReply(command, reply);
    m_task = makeTask();
    // Queues only the change whose command the row sabotages.
    if (command == QLatin1String("zero"))
        m_task->setAutoZero();
    else if (command.startsWith(QLatin1String("baseline")))
        m_task->setBaseline(250);
    else
        m_task->setChangePrecision(2);

    start();
    waitForEnd();

    // The failure is reported once and ends the loop before any read; the failing command is sent
    // exactly once.
    QCOMPARE(m_events, QStringList({ expectedError, "finished" }));
    QCOMPARE(commandCount(QLatin1Char('<') + command + QLatin1Char('>')), 1);
    QCOMPARE(commandCount("<read>"), 0);
    QVERIFY(!m_detector->isConnected());
}

void TestPdControlThread::debugRecordsOfRequestsAndSteps()
{
    m_task = makeTask();
    m_task->setAutoZero();
    m_task->setBaseline(-150);
    m_task->setToggleTempComp(false);
    m_task->setChangePrecision(3);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(dataCount() >= 1, 10000);
    m_task->disconnectPd();
    m_task->stopThread();
    waitForEnd();

    const QString prefix = QStringLiteral(" - src.models.PhotodetectorThread - DEBUG - ");
    // Each public request and each step of the loop leaves its own record, with booleans written
    // as True or False.
    const QStringList records {
        "Initialising PdControlThread with args:\nphotodetector=<Silicon Photomultiplier (SiPM) "
        "SIPM-A1-1042 at "
            + m_simulator->portName() + ">\n",
        "Running setAutoZero with args: \n",
        "Running setBaseline with args: baseline=-150\n",
        "Running setToggleTempComp with args: temp_comp=False\n",
        "Running setChangePrecision with args: precision=3\n",
        "Running _autoZero with args: \n",
        "Running _changeBaseline with args: baseline=-150\n",
        "Running _toggleTempComp with args: temp_comp=False\n",
        "Running _changePrecision with args: precision=3\n",
        "Running disconnectPd with args: \n",
        "Running stopThread with args: \n",
    };
    const QString log = logText();
    for (const QString &record : records)
        QVERIFY2(log.contains(prefix + record), qPrintable(record + "\nnot in\n" + log));
    // The zeroing step is recorded before the baseline step, which keeps the order in which the
    // changes are written.
    QVERIFY(log.indexOf(prefix + records.at(5)) < log.indexOf(prefix + records.at(6)));
}

QTEST_GUILESS_MAIN(TestPdControlThread)
#include "tst_pdcontrolthread.moc"
