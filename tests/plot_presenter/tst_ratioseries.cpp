/*
 * Checks a ratio series that keeps only its newest outcomes against counts, means, spreads and
 * extremes worked out plainly from a copy of the same outcomes. A seeded generator fills the
 * series past its capacity several times. The last thousand outcomes are kept beside it as the
 * expected contents. Range statistics are compared over random time windows, and the reduced plot
 * points are compared column by column by their lowest and highest ratio.
 */
#include "StrictTest.h"
#include "models/data_models/RatioSeries.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

using Result = RatioPairing::Result;

// Outcomes that wrapped the series several times over, with ratios near 1 whose
// spread is small beside their size, now and then none.
struct Filled
{
    // Small beside the 5300 outcomes appended, so the series wraps five times over and must drop
    // all but the newest thousand.
    static constexpr qsizetype CAPACITY = 1000;

    Filled()
    {
        QRandomGenerator random(5);
        qint64 time = 0;
        for (int outcome = 0; outcome < 5300; ++outcome) {
            // Steps of 0 to 3 leave several outcomes at the same time, so window edges can fall on
            // shared times.
            time += random.bounded(4);
            // One outcome in twenty is unpaired and one in twenty has a reference that is not
            // positive; the other eighteen are paired.
            const int kind = random.bounded(20);
            const Result result = kind == 0 ? Result::Unpaired
                : kind == 1                 ? Result::ReferenceNotPositive
                                            : Result::Paired;
            // Only paired outcomes carry a ratio, one million plus a fraction below one; the rest
            // carry 0.
            const double ratio = result == Result::Paired ? 1e6 + random.generateDouble() : 0;
            series.append({ time, ratio, result });
            all.push_back({ time, ratio, result });
        }
        // The last CAPACITY outcomes, indices 4300 to 5299 of the 5300, which the series should
        // still hold.
        kept.assign(all.end() - CAPACITY, all.end());
    }

    RatioSeries series { CAPACITY };
    std::vector<RatioPairing::Outcome> all;
    std::vector<RatioPairing::Outcome> kept;
};

} // namespace

class TestRatioSeries : public StrictTest
{
    Q_OBJECT

private slots:
    void statisticsAsComputedPlainly();
    void pointsKeepEveryColumnsExtremes();
};

void TestRatioSeries::statisticsAsComputedPlainly()
{
    const Filled filled;
    // After 5300 appends the series holds exactly its capacity.
    QCOMPARE(filled.series.size(), Filled::CAPACITY);
    QRandomGenerator random(9);
    const double oldest = RatioSeries::seconds(filled.kept.front().time);
    const double newest = RatioSeries::seconds(filled.kept.back().time);
    for (int range = 0; range < 200; ++range) {
        // Ends are drawn up to 0.01 beyond either side of the kept span, so some windows start
        // before the oldest or end after the newest outcome.
        double from = oldest - 0.01 + random.generateDouble() * (newest - oldest + 0.02);
        double to = oldest - 0.01 + random.generateDouble() * (newest - oldest + 0.02);
        // The first window is exactly the kept span.
        if (range == 0) {
            from = oldest;
            to = newest;
        }
        if (from > to)
            std::swap(from, to);
        std::vector<double> ratios;
        qsizetype unpaired = 0;
        qsizetype notPositive = 0;
        for (const RatioPairing::Outcome &outcome : filled.kept) {
            const double x = RatioSeries::seconds(outcome.time);
            // Both ends count as inside, as the window given to statistics is expected to.
            if (x < from || x > to)
                continue;
            unpaired += outcome.result == Result::Unpaired ? 1 : 0;
            notPositive += outcome.result == Result::ReferenceNotPositive ? 1 : 0;
            if (outcome.result == Result::Paired)
                ratios.push_back(outcome.ratio);
        }
        const RatioSeries::Statistics found = filled.series.statistics(from, to);
        QCOMPARE(found.pairs, qsizetype(ratios.size()));
        QCOMPARE(found.unpaired, unpaired);
        QCOMPARE(found.reference_not_positive, notPositive);
        // A sample deviation divides by one less than the count, so with fewer than two ratios
        // there is no spread to compare.
        if (ratios.size() < 2)
            continue;
        double sum = 0;
        for (const double ratio : ratios)
            sum += ratio;
        const double mean = sum / double(ratios.size());
        double squares = 0;
        for (const double ratio : ratios)
            squares += (ratio - mean) * (ratio - mean);
        const double deviation = std::sqrt(squares / double(ratios.size() - 1));
        // A relative tolerance of 1e-12 on a mean near a million allows about 1e-6, far below the
        // spread of about 0.29 among the ratios.
        QVERIFY2(std::abs(found.mean - mean) <= 1e-12 * mean,
            qPrintable(
                QStringLiteral("%1 != %2").arg(found.mean, 0, 'g', 17).arg(mean, 0, 'g', 17)));
        // A spread of 0.3 on values of a million: a sum of squares would lose it.
        QVERIFY2(std::abs(found.standard_deviation - deviation) <= 1e-6 * deviation,
            qPrintable(QStringLiteral("%1 != %2").arg(found.standard_deviation).arg(deviation)));
        // Extremes must match exactly, with no tolerance.
        QCOMPARE(found.minimum, *std::min_element(ratios.cbegin(), ratios.cend()));
        QCOMPARE(found.maximum, *std::max_element(ratios.cbegin(), ratios.cend()));
    }
}

void TestRatioSeries::pointsKeepEveryColumnsExtremes()
{
    const Filled filled;
    // The view runs from the 101st to the 901st kept outcome, leaving outcomes outside it on both
    // sides.
    const double from = RatioSeries::seconds(filled.kept[100].time);
    const double to = RatioSeries::seconds(filled.kept[900].time);
    const ReducedCurve::Scale scale { from, to, 40, 120 };
    // Plainly: the lowest and highest ratio of each pixel column in view.
    std::map<int, std::pair<double, double>> columns;
    for (const RatioPairing::Outcome &outcome : filled.kept) {
        const double x = RatioSeries::seconds(outcome.time);
        // Only paired outcomes enter the expected extremes, which keeps the ratio of 0 carried by
        // the others out.
        if (x < from || x > to || outcome.result != Result::Paired)
            continue;
        // try_emplace seeds a new column with this ratio as both lowest and highest; for a column
        // already present it changes nothing, and the next two lines widen its range.
        auto [entry, added] = columns.try_emplace(scale.column(x), outcome.ratio, outcome.ratio);
        entry->second.first = std::min(entry->second.first, outcome.ratio);
        entry->second.second = std::max(entry->second.second, outcome.ratio);
    }
    std::map<int, std::pair<double, double>> reduced;
    const QList<QPointF> points = filled.series.points(scale);
    for (const QPointF &point : points) {
        // Points outside the view are left out, since only columns in view are compared.
        if (point.x() < from || point.x() > to)
            continue;
        auto [entry, added] = reduced.try_emplace(scale.column(point.x()), point.y(), point.y());
        entry->second.first = std::min(entry->second.first, point.y());
        entry->second.second = std::max(entry->second.second, point.y());
    }
    // Equal maps mean each column in view has points, keeps its own lowest and highest ratio, and
    // gains no value beyond them.
    QCOMPARE(reduced, columns);
    // At most four points per column in view, plus two.
    QVERIFY(points.size() <= 4 * qsizetype(columns.size()) + 2);
}

QTEST_MAIN(TestRatioSeries)
#include "tst_ratioseries.moc"
