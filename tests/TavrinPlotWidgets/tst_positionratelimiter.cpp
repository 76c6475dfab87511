/*
 * Tests PositionRateLimiter built with 60, which the waits here treat as milliseconds. A report
 * goes straight to delivered when nothing was delivered lately; a burst collapses into its first
 * and last positions; and no two deliveries come closer than intervalNanoseconds. The checks rest
 * on real waits, so they use lower bounds and generous timeouts.
 */
#include "PositionRateLimiter.h"
#include "StrictTest.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

class TestPositionRateLimiter : public StrictTest
{
    Q_OBJECT

private slots:
    void quietSpellDeliversAtOnce();
    void burstDeliversFirstAndLast();
    void deliveriesKeepTheirInterval();
};

void TestPositionRateLimiter::quietSpellDeliversAtOnce()
{
    PositionRateLimiter limiter(60);
    QSignalSpy spy(&limiter, &PositionRateLimiter::delivered);

    limiter.report(QPointF(1, 2));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toPointF(), QPointF(1, 2));

    // Long enough after the last delivery, the next position is quiet again.
    QTest::qWait(60);
    limiter.report(QPointF(3, 4));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toPointF(), QPointF(3, 4));
}

void TestPositionRateLimiter::burstDeliversFirstAndLast()
{
    PositionRateLimiter limiter(60);
    QSignalSpy spy(&limiter, &PositionRateLimiter::delivered);

    for (int step = 0; step < 100; ++step)
        limiter.report(QPointF(step, -step));

    // The first report goes out at once, the 98 between are dropped, and the last waits out the
    // interval, giving exactly two deliveries.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);
    // The extra wait shows that no third delivery follows.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toPointF(), QPointF(0, 0));
    QCOMPARE(spy.at(1).at(0).toPointF(), QPointF(99, -99));
}

void TestPositionRateLimiter::deliveriesKeepTheirInterval()
{
    PositionRateLimiter limiter(60);
    QList<qint64> times;
    QElapsedTimer clock;
    clock.start();
    connect(&limiter, &PositionRateLimiter::delivered, this,
        [&times, &clock] { times << clock.nsecsElapsed(); });

    // Reports every few milliseconds for a while: deliveries come at the rate, no faster.
    for (int step = 0; step < 40; ++step) {
        limiter.report(QPointF(step, step));
        QTest::qWait(3);
    }
    // Forty reports three milliseconds apart span about 120 ms, so at least two deliveries are
    // expected.
    QTRY_VERIFY_WITH_TIMEOUT(!times.isEmpty(), 5000);
    QTest::qWait(100);

    QVERIFY(times.size() >= 2);
    // Each gap between consecutive deliveries is checked in nanoseconds, and the message prints
    // any gap that falls short.
    for (qsizetype index = 1; index < times.size(); ++index)
        QVERIFY2(times[index] - times[index - 1] >= limiter.intervalNanoseconds(),
            qPrintable(QString::number(times[index] - times[index - 1])));
}

QTEST_MAIN(TestPositionRateLimiter)
#include "tst_positionratelimiter.moc"
