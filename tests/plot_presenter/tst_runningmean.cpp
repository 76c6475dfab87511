/*
 * Checks RunningMean::curve against a direct mean of the SignalBuffer counts over each window.
 * Each test builds a seeded noisy ring with noisyRing and asks for a curve over a view on a
 * reading or time axis. It then checks the points' x positions, their spacing and count,
 * curve.readings_per_point, and each y value. directMean recomputes a window's mean by summing its
 * counts, so every point can be checked on its own.
 */
#include "StrictTest.h"
#include "models/data_models/RunningMean.h"
#include "models/data_models/SignalBuffer.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// A ring of `capacity` noisy counts, wrapped by `extra` readings, a reading each
// 1 to 3 ms; shifted by `offset` afterwards, which may take counts below 0.
std::unique_ptr<SignalBuffer> noisyRing(qsizetype capacity, qsizetype extra, qint64 offset = 0)
{
    auto ring = std::make_unique<SignalBuffer>(capacity);
    // The fixed seed gives every run the same counts and arrivals, so a failure repeats.
    QRandomGenerator random(7);
    qint64 arrival = 0;
    for (qsizetype reading = 0; reading < capacity + extra; ++reading) {
        // bounded(3) gives 0 to 2, so arrivals rise by 1 to 3 ms and never go back, which append
        // needs.
        arrival += 1 + random.bounded(3);
        // Counts fall in 800 to 1199, that is 1000 plus 0 to 399 minus 200.
        if (ring->append(1000 + random.bounded(400) - 200, arrival) != SignalBuffer::Append::Kept)
            qFatal("reading refused");
    }
    // The default offset of 0 still goes through shift, so every ring is built the same way.
    if (!ring->shift(offset))
        qFatal("shift refused");
    return ring;
}

// The mean of the window ending at position, straight from the counts.
double directMean(const SignalBuffer &ring, qsizetype position, qsizetype window)
{
    double sum = 0;
    // Sums positions position - window + 1 to position, so the caller needs position >= window -
    // 1; position 9 with window 10 sums positions 0 to 9.
    for (qsizetype index = position - window + 1; index <= position; ++index)
        sum += double(ring.at(index));
    return sum / double(window);
}

} // namespace

class TestRunningMean : public StrictTest
{
    Q_OBJECT

private slots:
    void everyPointIsTheMeanOfItsWindow_data();
    void everyPointIsTheMeanOfItsWindow();
    void fewReadingsPerColumnDrawEveryReading();
    void manyReadingsPerColumnDrawOnePerColumn();
    void readingsBeforeAFullWindowHaveNone();
    void timeAxisPlacesMeansAtTheirReadings();
};

void TestRunningMean::everyPointIsTheMeanOfItsWindow_data()
{
    QTest::addColumn<qsizetype>("capacity");
    QTest::addColumn<qsizetype>("window");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("width");
    QTest::addColumn<qint64>("offset");

    // Windows on either side of the switch from summing counts to the block sums.
    QTest::newRow("window 1, whole ring")
        << qsizetype(500) << qsizetype(1) << 1.0 << 500.0 << 400 << qint64(0);
    QTest::newRow("window 64, zoomed")
        << qsizetype(5000) << qsizetype(64) << 1200.5 << 1700.0 << 300 << qint64(0);
    QTest::newRow("window 65, one per column")
        << qsizetype(200000) << qsizetype(65) << 1.0 << 200000.0 << 500 << qint64(0);
    QTest::newRow("window 1000, one per column")
        << qsizetype(200000) << qsizetype(1000) << 1.0 << 200000.0 << 700 << qint64(0);
    // An offset of -1100 moves counts of 800 to 1199 to -300 to 99, so some means lie near zero.
    QTest::newRow("window 100000, zeroed below 0")
        << qsizetype(300000) << qsizetype(100000) << 1.0 << 300000.0 << 640 << qint64(-1100);
}

void TestRunningMean::everyPointIsTheMeanOfItsWindow()
{
    QFETCH(qsizetype, capacity);
    QFETCH(qsizetype, window);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, width);
    QFETCH(qint64, offset);
    // An extra third of the capacity wraps the ring, so the windows also cover the wrap-around.
    const auto ring = noisyRing(capacity, capacity / 3, offset);

    const RunningMean::Curve curve
        = RunningMean::curve(*ring, { lower, upper, 30, width }, SampleAxis::Mode::Reading, window);

    QVERIFY(!curve.points.isEmpty());
    double previousX = 0;
    for (const QPointF &point : curve.points) {
        // Reading n lies at x = n.
        const auto position = qsizetype(point.x()) - 1;
        QCOMPARE(double(position + 1), point.x());
        // x must rise strictly, so no reading is drawn twice.
        QVERIFY(point.x() > previousX);
        previousX = point.x();
        // No point may stand for a reading that has fewer than window readings before it.
        QVERIFY2(position >= window - 1, qPrintable(QString::number(position)));
        const double expected = directMean(*ring, position, window);
        // The relative bound is joined by an absolute 1e-9, which holds for means near zero in the
        // shifted row.
        QVERIFY2(std::abs(point.y() - expected) <= 1e-9 * std::abs(expected) + 1e-9,
            qPrintable(QStringLiteral("at %1: %2 against %3")
                           .arg(position)
                           .arg(point.y(), 0, 'f', 6)
                           .arg(expected, 0, 'f', 6)));
    }
    // The view's ends are drawn, or the first reading with a full window.
    QCOMPARE(curve.points.constFirst().x(), std::max(std::floor(lower), double(window)));
    // In "window 64, zoomed", floor(1200.5) = 1200 beats 64 for the first x, and floor(1700) + 1 =
    // 1701 stays under 5000 for the last.
    QCOMPARE(curve.points.constLast().x(), std::min(std::floor(upper) + 1, double(capacity)));
}

void TestRunningMean::fewReadingsPerColumnDrawEveryReading()
{
    // 4000 readings over 500 columns is 8 per column, which still draws every reading; the first 9
    // readings lack a full window of 10, hence 4000 - 9 points starting at x 10.
    const auto ring = noisyRing(4000, 100);

    const RunningMean::Curve curve
        = RunningMean::curve(*ring, { 1, 4000, 0, 500 }, SampleAxis::Mode::Reading, 10);

    QCOMPARE(curve.readings_per_point, 1);
    QCOMPARE(curve.points.size(), 4000 - 9);
    QCOMPARE(curve.points.constFirst().x(), 10.0);
}

void TestRunningMean::manyReadingsPerColumnDrawOnePerColumn()
{
    // One million readings over 1000 columns is about 1000 per column; the bounds 999 to 1002
    // allow for the view's ends.
    const auto ring = noisyRing(1'000'000, 0);

    const RunningMean::Curve curve
        = RunningMean::curve(*ring, { 1, 1'000'000, 0, 1000 }, SampleAxis::Mode::Reading, 50);

    QVERIFY2(curve.points.size() <= 1002, qPrintable(QString::number(curve.points.size())));
    QVERIFY(curve.points.size() >= 999);
    QVERIFY2(curve.readings_per_point > 900, qPrintable(QString::number(curve.readings_per_point)));
    // One reading per column: neighbours lie about a column's worth of readings apart.
    const double step = curve.points[500].x() - curve.points[499].x();
    QVERIFY2(std::abs(step - 1000) <= 2, qPrintable(QString::number(step)));
}

void TestRunningMean::readingsBeforeAFullWindowHaveNone()
{
    // With 50 readings, a window of 51 gives no point, a window of 50 gives exactly one at x 50,
    // and a view ending at 20 never reaches a full window of 30.
    const auto ring = noisyRing(50, 0);

    QVERIFY(RunningMean::curve(*ring, { 1, 50, 0, 100 }, SampleAxis::Mode::Reading, 51)
                .points.isEmpty());
    const RunningMean::Curve whole
        = RunningMean::curve(*ring, { 1, 50, 0, 100 }, SampleAxis::Mode::Reading, 50);
    QCOMPARE(whole.points.size(), 1);
    QCOMPARE(whole.points.constFirst(), QPointF(50, directMean(*ring, 49, 50)));
    // A view that ends before the first full window.
    QVERIFY(RunningMean::curve(*ring, { 1, 20, 0, 100 }, SampleAxis::Mode::Reading, 30)
                .points.isEmpty());
}

void TestRunningMean::timeAxisPlacesMeansAtTheirReadings()
{
    const auto ring = noisyRing(3000, 500);
    const SampleAxis axis(*ring, SampleAxis::Mode::Time);
    // The view runs from time 0 to the x of the last reading, so every reading with a full window
    // is drawn.
    const double end = axis.x(2999);

    const RunningMean::Curve curve
        = RunningMean::curve(*ring, { 0, end, 0, 800 }, SampleAxis::Mode::Time, 25);

    QCOMPARE(curve.points.size(), 3000 - 24);
    for (qsizetype index = 0; index < curve.points.size(); ++index) {
        // Point index i stands for reading i + 24, the first reading with a full window of 25.
        const qsizetype position = index + 24;
        QCOMPARE(curve.points[index].x(), axis.x(position));
        QCOMPARE(curve.points[index].y(), directMean(*ring, position, 25));
    }
}

QTEST_MAIN(TestRunningMean)
#include "tst_runningmean.moc"
