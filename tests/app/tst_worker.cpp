/*
 * Runs Worker tasks on a private thread pool through startTask and checks what their WorkerSignals
 * object sends back. A task that succeeds sends result and then finished, and one whose function
 * throws sends error and then finished. The signals reach the test's thread while the function
 * itself runs in a pool thread. record connects the three signals to lambdas that append each
 * signal's name to m_events in arrival order. Each test then compares that list under a QTRY
 * timeout. Worker takes a callable and its arguments, or a member function and the shared object
 * to call it on.
 */
#include "StrictTest.h"
#include "DeviceConnectionError.h"
#include "InvalidValueError.h"
#include "SiPM.h"
#include "VirtualPhotodetector.h"
#include "util/Worker.h"

#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <stdexcept>

// Lets a std::function be stored in a QTest data column, which holds its values in QVariants.
Q_DECLARE_METATYPE(std::function<void()>)

class TestWorker : public StrictTest
{
    Q_OBJECT

private slots:
    void resultThenFinished();
    void errorThenFinishedAndNoResult_data();
    void errorThenFinishedAndNoResult();
    void functionWithoutResult();
    void zeroesARealDetector();
    void signalsArriveInTheMakingThread();
    void survivesReleaseWhileRunning();

private:
    // Records the task's signals in the order they reach this (GUI) thread.
    void record(const Worker &worker);

    // Names of the signals in the order they arrived.
    QStringList m_events;
    // The value carried by the last result signal.
    QVariant m_result;
    // The error carried by the last error signal.
    ErrorInfo m_error;
    // A pool owned by the test object instead of the global one, so waitForDone waits only for
    // these tasks.
    QThreadPool m_pool;
};

void TestWorker::record(const Worker &worker)
{
    // Clears what the previous test recorded, since the test object and its fields live across
    // tests.
    m_events.clear();
    m_result = QVariant();
    m_error = ErrorInfo();
    const WorkerSignals *signalObject = worker.signalObject();
    // With this as the context object, Qt queues the call into this object's thread when the
    // signal is sent from a pool thread.
    connect(signalObject, &WorkerSignals::result, this, [this](const QVariant &value) {
        m_events << QStringLiteral("result");
        m_result = value;
    });
    connect(signalObject, &WorkerSignals::error, this, [this](const ErrorInfo &error) {
        m_events << QStringLiteral("error");
        m_error = error;
    });
    connect(signalObject, &WorkerSignals::finished, this,
        [this] { m_events << QStringLiteral("finished"); });
}

void TestWorker::resultThenFinished()
{
    // 6 and 7 are stored now and passed when the task runs: 6 × 7 gives the 42 checked below.
    const auto worker = std::make_shared<Worker>([](int a, int b) { return a * b; }, 6, 7);
    record(*worker);

    startTask(m_pool, worker);

    // Comparing the whole list requires result before finished and neither one repeated.
    QTRY_COMPARE_WITH_TIMEOUT(m_events, QStringList({ "result", "finished" }), 10000);
    QCOMPARE(m_result.toInt(), 42);
}

void TestWorker::errorThenFinishedAndNoResult_data()
{
    QTest::addColumn<std::function<void()>>("fail");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("value error") << std::function<void()>([] {
        throw InvalidValueError(QStringLiteral("bad value"));
    }) << "InvalidValueError"
                                 << "bad value";
    QTest::newRow("connection error")
        << std::function<void()>([] { throw DeviceConnectionError(QStringLiteral("port gone")); })
        << "DeviceConnectionError"
        << "port gone";
    // kind names a standard library exception class, not only the program's own error types.
    QTest::newRow("standard library error")
        << std::function<void()>([] { throw std::out_of_range("index 9"); }) << "std::out_of_range"
        << "index 9";
}

void TestWorker::errorThenFinishedAndNoResult()
{
    QFETCH(std::function<void()>, fail);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // Returns 1 after fail() so that the function has a result type; the throw means the value is
    // never returned.
    const auto worker = std::make_shared<Worker>([fail] {
        fail();
        return 1;
    });
    record(*worker);

    startTask(m_pool, worker);

    // No "result" entry: a function that throws sends error instead.
    QTRY_COMPARE_WITH_TIMEOUT(m_events, QStringList({ "error", "finished" }), 10000);
    QCOMPARE(m_error.kind(), kind);
    QCOMPARE(m_error.message(), message);
    QVERIFY(m_error.text().contains(message));
}

void TestWorker::functionWithoutResult()
{
    int calls = 0;
    // A function returning void still sends result, carrying an invalid QVariant. The step of 3,
    // added once, leaves calls at 3.
    const auto worker = std::make_shared<Worker>([&calls](int step) { calls += step; }, 3);
    record(*worker);

    startTask(m_pool, worker);

    QTRY_COMPARE_WITH_TIMEOUT(m_events, QStringList({ "result", "finished" }), 10000);
    QCOMPARE(calls, 3);
    QVERIFY(!m_result.isValid());
}

void TestWorker::zeroesARealDetector()
{
    VirtualPhotodetector simulator;
    QVERIFY(simulator.isValid());
    // A 50 ms zeroing keeps the task short.
    simulator.setZeroDuration(std::chrono::milliseconds(50));
    const auto detector = std::make_shared<SiPM>(simulator.portName(), 115200, 1.0, 1.0);
    // A member function with the shared detector as its object; the result is compared with the
    // baseline the simulator holds.
    const auto worker = std::make_shared<Worker>(&SiPM::zero, detector);
    record(*worker);

    startTask(m_pool, worker);

    QTRY_COMPARE_WITH_TIMEOUT(m_events, QStringList({ "result", "finished" }), 10000);
    QCOMPARE(m_result.toInt(), simulator.baseline());
    // Exactly one zero command reached the simulator.
    QCOMPARE(simulator.commandsReceived(), QStringList({ "<zero>" }));
}

void TestWorker::signalsArriveInTheMakingThread()
{
    // Written from the pool thread and read only after finished has arrived here.
    QThread *ranIn = nullptr;
    const auto worker = std::make_shared<Worker>([&ranIn] {
        ranIn = QThread::currentThread();
        return 0;
    });
    QThread *finishedIn = nullptr;
    connect(worker->signalObject(), &WorkerSignals::finished, this,
        [&finishedIn] { finishedIn = QThread::currentThread(); });

    startTask(m_pool, worker);

    QTRY_VERIFY_WITH_TIMEOUT(finishedIn != nullptr, 10000);
    // thread() is the thread this test object lives in.
    QCOMPARE(finishedIn, thread());
    QVERIFY(ranIn != nullptr);
    // The function itself ran elsewhere, in a pool thread.
    QVERIFY(ranIn != thread());
}

// The presenter may let go of a task while it still runs; the pool's own
// reference keeps it (and its signal object) alive to the end.
void TestWorker::survivesReleaseWhileRunning()
{
    QSemaphore started;
    QSemaphore release;
    // started tells the test that the function is running; release keeps it blocked until the test
    // has dropped its own pointer.
    auto worker = std::make_shared<Worker>([&started, &release] {
        started.release();
        release.acquire();
        return 5;
    });
    // Watches the task without owning it, so expired() shows when every owner has let go.
    const std::weak_ptr<Worker> watch = worker;
    record(*worker);
    // QPointer turns null when the signal object is deleted.
    QPointer<WorkerSignals> signalObject = worker->signalObject();

    startTask(m_pool, worker);
    QVERIFY(started.tryAcquire(1, 10000));
    // Drops the test's only strong reference while the function is still blocked.
    worker.reset();
    // Still alive, so something other than the test owns the task.
    QVERIFY(!watch.expired());
    release.release();

    QTRY_COMPARE_WITH_TIMEOUT(m_events, QStringList({ "result", "finished" }), 10000);
    QCOMPARE(m_result.toInt(), 5);
    // Lets the pool finish with the task before the checks that it was freed.
    QVERIFY(m_pool.waitForDone(10000));
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 10000);
    // Polled, since the signal object may be deleted some time after the task is freed.
    QTRY_VERIFY_WITH_TIMEOUT(signalObject.isNull(), 10000);
}

QTEST_MAIN(TestWorker)
#include "tst_worker.moc"
