/*
 * Checks DetectorTrace against a plain list of its newest readings. The Filled fixture appends
 * 7000 seeded readings to a trace that holds 5000, so the trace wraps, and it keeps the last 5000
 * in a vector as the reference. One test compares timeAt and firstAtOrAfter with a linear search,
 * using several hints. The other rebuilds, for each pixel column, the lowest and highest count
 * among the readings the plot draws. It then requires points(scale) to give the same extremes per
 * column, only real readings, x values in order, and at most four points per column plus four.
 */
#include "StrictTest.h"
#include "models/data_models/DetectorTrace.h"

#include <QRandomGenerator>
#include <QTest>

#include <map>
#include <set>
#include <vector>

namespace {

// One reading as the reference list holds it: its time in milliseconds and its count.
struct Kept
{
    qint64 time = 0;
    qint64 count = 0;
};

// A trace that has wrapped, with repeated milliseconds, steps of up to 9 ms and one
// long gap; `kept` holds what a plain list of the newest readings would.
struct Filled
{
    // Smaller than the 7000 readings appended, so the trace drops the oldest 2000, and its
    // position 0 is reading 2000.
    static constexpr qsizetype CAPACITY = 5000;

    Filled()
    {
        // A fixed seed gives the same trace on every run, so a failure repeats.
        QRandomGenerator random(11);
        qint64 time = -40; // before the plot's first reading, as a late detector's can be
        std::vector<Kept> all;
        for (int reading = 0; reading < 7000; ++reading) {
            // bounded(10) gives 0 to 9, so steps of 0 repeat a millisecond. Reading 6000 jumps
            // 2500 ms instead, and that gap falls among the kept readings, which start at reading
            // 2000.
            time += reading == 6000 ? 2500 : random.bounded(10);
            // Counts lie in 3000 to 3999. Every 97th reading (0, 97, 194, ...) is 2500 lower, at
            // 500 to 1499, which gives some columns a low extreme apart from the noise.
            const qint64 count = 3000 + random.bounded(1000) - (reading % 97 == 0 ? 2500 : 0);
            // Every append must report Kept, including the 2000 made after the trace is full.
            QCOMPARE(trace.append(count, time), SignalBuffer::Append::Kept);
            all.push_back({ time, count });
        }
        // The last CAPACITY readings, readings 2000 to 6999, are what the trace should still hold.
        kept.assign(all.end() - CAPACITY, all.end());
    }

    DetectorTrace trace { CAPACITY };
    std::vector<Kept> kept;
};

} // namespace

class TestDetectorTrace : public StrictTest
{
    Q_OBJECT

private slots:
    void findsTimesAsALinearSearch();
    void pointsKeepEveryColumnsExtremes_data();
    void pointsKeepEveryColumnsExtremes();
};

void TestDetectorTrace::findsTimesAsALinearSearch()
{
    const Filled filled;
    QCOMPARE(filled.trace.size(), Filled::CAPACITY);
    // Samples every 37th position and requires the trace's position order to match the reference,
    // oldest first.
    for (qsizetype position = 0; position < filled.trace.size(); position += 37)
        QCOMPARE(filled.trace.timeAt(position), filled.kept[size_t(position)].time);
    const qint64 oldest = filled.kept.front().time;
    const qint64 newest = filled.kept.back().time;
    // Times run from 3 ms before the oldest reading to 3 ms past the newest, in steps of 7. Some
    // times therefore land before every reading (expected 0), after every reading (expected equals
    // size), on repeated milliseconds, or between readings.
    for (qint64 time = oldest - 3; time <= newest + 3; time += 7) {
        qsizetype expected = 0;
        // expected is the first reading at or after time. Where a millisecond repeats, it is the
        // first of the equal run.
        while (
            expected < qsizetype(filled.kept.size()) && filled.kept[size_t(expected)].time < time)
            ++expected;
        // Without a hint, and with hints at or before the reading sought.
        for (const qsizetype hint : { qsizetype(0), expected / 2, expected }) {
            const DetectorTrace::Found found
                = filled.trace.firstAtOrAfter(time, std::min(hint, filled.trace.size() - 1));
            QCOMPARE(found.position, expected);
            // found.time is checked only when such a reading exists, and found.before only when a
            // reading precedes it.
            if (expected < filled.trace.size())
                QCOMPARE(found.time, filled.kept[size_t(expected)].time);
            if (expected > 0)
                QCOMPARE(found.before, filled.kept[size_t(expected - 1)].time);
        }
    }
}

void TestDetectorTrace::pointsKeepEveryColumnsExtremes_data()
{
    // from and to are the view's edges in seconds, left is the axis offset in pixels, and width is
    // the plotting width in pixels.
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::newRow("all on 300 px") << 10.0 << 45.0 << 0 << 300;
    QTest::newRow("a stretch across the gap, axis 60 px in") << 29.0 << 33.5 << 60 << 500;
    // A 0.2 s stretch on 800 px, so most columns hold no reading and some hold one.
    QTest::newRow("more columns than readings") << 31.0 << 31.2 << 5 << 800;
}

void TestDetectorTrace::pointsKeepEveryColumnsExtremes()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, left);
    QFETCH(int, width);
    const Filled filled;
    const ReducedCurve::Scale scale { from, to, left, width };

    // Plainly: every reading the plot draws (those in view and one beyond either
    // end), by pixel column, with its lowest and highest count.
    std::vector<Kept> drawn;
    // The reference takes every reading in view, plus the last reading before from and the first
    // after to. Those two are the readings that the lines into the view's edges start from.
    for (size_t index = 0; index < filled.kept.size(); ++index) {
        const double x = DetectorTrace::seconds(filled.kept[index].time);
        const bool inView = x >= from && x <= to;
        // This is the last reading before the view: it lies left of from and its successor is at
        // or past from.
        const bool justBefore = index + 1 < filled.kept.size()
            && DetectorTrace::seconds(filled.kept[index + 1].time) >= from && x < from;
        const bool justAfter
            = index > 0 && DetectorTrace::seconds(filled.kept[index - 1].time) <= to && x > to;
        if (inView || justBefore || justAfter)
            drawn.push_back(filled.kept[index]);
    }
    // Guards against a window so empty that the column comparison would prove nothing.
    QVERIFY(drawn.size() > 10);
    std::map<int, std::pair<qint64, qint64>> columns;
    // Every (time, count) pair in the trace, so each returned point can be matched to a real
    // reading.
    std::set<std::pair<qint64, qint64>> readings;
    for (const Kept &reading : filled.kept)
        readings.insert({ reading.time, reading.count });
    for (const Kept &reading : drawn) {
        const int column = scale.column(DetectorTrace::seconds(reading.time));
        // try_emplace seeds a new column with this count. For a column already present the seed is
        // ignored, and the min and max below fold the count in.
        auto [entry, added] = columns.try_emplace(column, reading.count, reading.count);
        entry->second.first = std::min(entry->second.first, reading.count);
        entry->second.second = std::max(entry->second.second, reading.count);
    }

    const QList<QPointF> points = filled.trace.points(scale);
    std::map<int, std::pair<qint64, qint64>> reduced;
    for (const QPointF &point : points) {
        // Turns x back into whole milliseconds. The next check requires x to equal seconds of that
        // value exactly, so points carry exact reading times rather than interpolated ones.
        const qint64 time = qRound64(point.x() * DetectorTrace::MILLISECONDS_PER_SECOND);
        QVERIFY2(point.x() == DetectorTrace::seconds(time), "x lies on a whole millisecond");
        QVERIFY2(readings.count({ time, qint64(point.y()) }) == 1, "every point is a reading");
        // Points outside the drawn readings are allowed but left out of the column comparison.
        if (point.x() < DetectorTrace::seconds(drawn.front().time)
            || point.x() > DetectorTrace::seconds(drawn.back().time))
            continue; // the buffer's own ends and extremes, for auto-ranging
        const int column = scale.column(point.x());
        auto [entry, added] = reduced.try_emplace(column, qint64(point.y()), qint64(point.y()));
        entry->second.first = std::min(entry->second.first, qint64(point.y()));
        entry->second.second = std::max(entry->second.second, qint64(point.y()));
    }
    // Equal maps mean the same set of columns, each with the same lowest and highest count, so no
    // column is lost and no extreme is invented.
    QCOMPARE(reduced, columns);
    // Caps the reduction at four points per column plus four.
    QVERIFY(points.size() <= 4 * qsizetype(columns.size()) + 4);
    // x may repeat, because readings share milliseconds, but it must never go backwards.
    for (qsizetype index = 1; index < points.size(); ++index)
        QVERIFY(points[index - 1].x() <= points[index].x());
}

QTEST_MAIN(TestDetectorTrace)
#include "tst_detectortrace.moc"
