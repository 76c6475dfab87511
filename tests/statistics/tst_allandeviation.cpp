/*
 * Checks AllanDeviation against reference calculations done here. These include the overlapping
 * Allan variance summed term by term, per-stretch sums pooled across gaps, the white-noise
 * degrees-of-freedom formula, and a least-squares slope on log–log axes. Inputs come from seeded
 * generators, so every run sees the same values. ReadingIntervals describes the reading times:
 * regular for even spacing, or of for times in milliseconds computed by a function, which also
 * yields stretches, gaps and remarks. compute takes the values and the intervals and returns an
 * optional curve; the stop test expects no curve once a stop has been requested.
 */
#include "StrictTest.h"
#include "statistics/AllanDeviation.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The overlapping Allan variance at factor m, summed the long way round.
double directVariance(const std::vector<double> &y, qint64 m)
{
    // For each start j with 2m values available, adds the m differences y[i+m]−y[i], which equals
    // m times the difference of two adjacent m-averages. Squaring and dividing by 2m² per term
    // gives the variance; with 5 values and m = 2 there are two starts, j = 0 and j = 1.
    const auto count = qint64(y.size());
    double squares = 0.0;
    qint64 terms = 0;
    // j + 2m ≤ count keeps y[i+m] in range, because the largest index read is j + 2m − 1.
    for (qint64 j = 0; j + 2 * m <= count; ++j) {
        double difference = 0.0;
        for (qint64 i = j; i < j + m; ++i)
            difference += y[size_t(i + m)] - y[size_t(i)];
        squares += difference * difference;
        ++terms;
    }
    return squares / (2.0 * double(m) * double(m) * double(terms));
}

std::vector<double> normalNoise(size_t count, double sigma, unsigned seed)
{
    // A fixed seed gives the same values on every run built with the same standard library.
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> law(0.0, sigma);
    std::vector<double> values(count);
    for (double &value : values)
        value = law(engine);
    return values;
}

std::vector<qint32> poissonCounts(size_t count, double mean, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::poisson_distribution<qint32> law(mean);
    std::vector<qint32> counts(count);
    for (qint32 &value : counts)
        value = law(engine);
    return counts;
}

// The frequency-stability literature's test set: n <- 16807 n mod (2^31 - 1) from
// 1234567890, each value n / (2^31 - 1).
std::vector<double> literatureSet()
{
    // 2^31 − 1; since 16807·n stays below 2^46, the product fits a qint64 without overflow.
    constexpr qint64 modulus = 2147483647;
    qint64 n = 1234567890;
    std::vector<double> values(1000);
    for (double &value : values) {
        n = 16807 * n % modulus;
        // Each value lies strictly between 0 and 1.
        value = double(n) / double(modulus);
    }
    return values;
}

// Least-squares slope of log adev against log tau over the points with m in [from_m, to_m]; white
// noise gives about −0.5. A constant tau0 only shifts x, so it does not change the slope.
double slope(const std::vector<AllanDeviation::Point> &points, qint64 from_m, qint64 to_m)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (const AllanDeviation::Point &point : points) {
        if (point.m < from_m || point.m > to_m)
            continue;
        const double x = std::log(point.tau_s);
        const double y = std::log(point.adev);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++n;
    }
    // (nΣxy − ΣxΣy) / (nΣxx − (Σx)²); this needs at least two distinct taus in the range.
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// Treats the counts as taken every tau0_s seconds, 0.1 s unless given, and returns the curve
// itself.
AllanDeviation evenlySpaced(const std::vector<qint32> &counts, double tau0_s = 0.1)
{
    return *AllanDeviation::compute(
        counts, ReadingIntervals::regular(qsizetype(counts.size()), tau0_s));
}

} // namespace

class TestAllanDeviation : public StrictTest
{
    Q_OBJECT

private slots:
    void matchesTheDirectSum_data();
    void matchesTheDirectSum();
    void countsMatchTheDirectSum();
    void factorsDoubleWhileAveragesRemain();
    void gapsSplitTheSeries();
    void tau0FromMillisecondTimes();
    void readingsFasterThanTheTimesResolutionAreNoGaps();
    void edfFollowsTheWhiteNoiseFormula();
    void intervalHoldsTheTrueDeviationAsOftenAsItsConfidence();
    void whiteCountingNoiseFallsWithSlopeMinusHalf();
    void driftTurnsTheCurveUp();
    void minimumIsTheLowestPoint();
    void stopLeavesNoCurve();
};

void TestAllanDeviation::matchesTheDirectSum_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::newRow("literature test set") << literatureSet();
    QTest::newRow("normal noise") << normalNoise(777, 3.5, 11);
    std::vector<double> ramp = normalNoise(1500, 1.0, 12);
    // A level of 1e6 tests precision when values are large against their differences; 0.01 per
    // step adds a drift.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] += 1e6 + 0.01 * double(i);
    QTest::newRow("large level with a ramp") << ramp;
}

void TestAllanDeviation::matchesTheDirectSum()
{
    QFETCH(std::vector<double>, values);
    const auto curve
        = AllanDeviation::compute(values, ReadingIntervals::regular(qsizetype(values.size()), 1.0));
    QVERIFY(curve);
    QVERIFY(curve->points().size() >= 6);
    for (const AllanDeviation::Point &point : curve->points()) {
        const double expected = std::sqrt(directVariance(values, point.m));
        // A relative tolerance of 1e-9 against the direct sum.
        QVERIFY2(std::abs(point.adev - expected) <= 1e-9 * expected,
            qPrintable(QStringLiteral("m = %1: %2, not %3")
                           .arg(point.m)
                           .arg(point.adev, 0, 'g', 17)
                           .arg(expected, 0, 'g', 17)));
        // Exact equality holds because m × 1.0 is exact.
        QCOMPARE(point.tau_s, double(point.m));
    }
}

void TestAllanDeviation::countsMatchTheDirectSum()
{
    // Poisson counts with a large mean, converted below to doubles for the reference sum.
    const std::vector<qint32> counts = poissonCounts(3000, 250000.0, 5);
    const std::vector<double> values(counts.begin(), counts.end());
    const AllanDeviation curve = evenlySpaced(counts);
    for (const AllanDeviation::Point &point : curve.points()) {
        const double expected = std::sqrt(directVariance(values, point.m));
        QVERIFY(std::abs(point.adev - expected) <= 1e-9 * expected);
    }
}

void TestAllanDeviation::factorsDoubleWhileAveragesRemain()
{
    // Factors double from 1 and stop before fewer than four averages remain: 1000/128 ≈ 7.8 keeps
    // 128, while 1000/256 ≈ 3.9 drops 256.
    const AllanDeviation curve = evenlySpaced(poissonCounts(1000, 100.0, 3));
    std::vector<qint64> factors;
    for (const AllanDeviation::Point &point : curve.points())
        factors.push_back(point.m);
    // 1000 / 256 leaves fewer than four averages.
    QCOMPARE(factors, (std::vector<qint64> { 1, 2, 4, 8, 16, 32, 64, 128 }));
    // Three readings give fewer than four averages even at m = 1, so there are no points.
    QVERIFY(evenlySpaced(poissonCounts(3, 100.0, 3)).points().empty());
    QVERIFY(evenlySpaced({}).points().empty());
    // With no points, the minimum text is empty.
    QVERIFY(evenlySpaced({}).minimumText().isEmpty());
    const std::vector<qint32> five(5, 1);
    // Five values with intervals for six readings throw std::invalid_argument.
    QVERIFY_THROWS_EXCEPTION(
        std::invalid_argument, AllanDeviation::compute(five, ReadingIntervals::regular(6, 0.1)));
}

void TestAllanDeviation::gapsSplitTheSeries()
{
    // Two evenly spaced stretches 100 ms apart, at very different levels, with a
    // minute between them.
    std::vector<qint32> counts = poissonCounts(600, 1000.0, 21);
    const std::vector<qint32> second = poissonCounts(400, 50000.0, 22);
    counts.insert(counts.end(), second.begin(), second.end());
    // Readings are 100 ms apart, but from index 600 each time gets 60000 ms more: reading 599 is
    // at 59900 and reading 600 at 120000.
    const auto time = [](qsizetype i) { return i < 600 ? i * 100 : 60000 + i * 100; };
    const ReadingIntervals intervals = ReadingIntervals::of(qsizetype(counts.size()), time);
    // The jump starts a second stretch at index 600; it counts as one gap and produces a remark.
    QCOMPARE(intervals.stretchStarts(), (std::vector<qsizetype> { 0, 600 }));
    QCOMPARE(intervals.gaps(), qsizetype(1));
    QVERIFY(!intervals.remark().isEmpty());

    const auto curve = AllanDeviation::compute(counts, intervals);
    QVERIFY(curve);
    const std::vector<double> first(counts.begin(), counts.begin() + 600);
    const std::vector<double> last(counts.begin() + 600, counts.end());
    for (const AllanDeviation::Point &point : curve->points()) {
        // Each stretch's squared differences, pooled.
        double squares = 0.0;
        qint64 terms = 0;
        for (const std::vector<double> *part : { &first, &last }) {
            // A stretch gives size − 2m + 1 terms at factor m, for example 600 − 16 + 1 = 585 at m
            // = 8; a stretch too short for m adds nothing.
            const qint64 partTerms = qint64(part->size()) - 2 * point.m + 1;
            if (partTerms <= 0)
                continue;
            // Multiplying by 2m² and the term count turns a stretch's variance back into its sum
            // of squares, so the pooled result weights each stretch by its terms.
            squares += directVariance(*part, point.m) * 2.0 * double(point.m * point.m)
                * double(partTerms);
            terms += partTerms;
        }
        const double expected = std::sqrt(squares / (2.0 * double(point.m * point.m) * terms));
        QVERIFY2(std::abs(point.adev - expected) <= 1e-9 * expected,
            qPrintable(QStringLiteral("m = %1").arg(point.m)));
        // The point's terms must equal the pooled count, with no term spanning the gap.
        QCOMPARE(point.terms, terms);
    }
    // A bridged step of 49000 counts would dominate; within the stretches the noise of
    // the higher level, about 224 counts, does.
    QVERIFY(curve->points().front().adev < 300.0);
}

void TestAllanDeviation::tau0FromMillisecondTimes()
{
    // A reading every 3.6 ms, its time rounded down to the millisecond: 3 or 4 ms apart.
    const auto even = ReadingIntervals::of(10000, [](qsizetype i) { return i * 36 / 10; });
    // i·36/10 rounds down, so intervals alternate between 3 and 4 ms; tau0 comes out as the
    // average spacing of 3.6 ms, and no interval counts as irregular or as a gap.
    QVERIFY(std::abs(even.tau0Seconds() - 0.0036) < 1e-6);
    QCOMPARE(even.irregularShare(), 0.0);
    QCOMPARE(even.gaps(), qsizetype(0));
    QVERIFY(even.remark().isEmpty());

    // Every tenth reading comes one interval late; one stands still.
    std::vector<qint64> times { 0 };
    for (int i = 1; i < 10000; ++i)
        times.push_back(times.back() + (i % 10 == 0 ? 8 : 4) - (i == 5001 ? 4 : 0));
    const auto late
        = ReadingIntervals::of(10000, [&times](qsizetype i) { return times[size_t(i)]; });
    // Nine intervals in ten are 4 ms, so the median is 4 ms.
    QCOMPARE(late.medianSeconds(), 0.004);
    // 999 of the 9999 intervals are 8 ms, about 10 %, and the remark below shows this as 10.0 %.
    QVERIFY(std::abs(late.irregularShare() - 0.1) < 0.001);
    QVERIFY(late.uneven());
    // The reading with the 0 ms step, at 5001, starts a new stretch.
    QCOMPARE(late.stretchStarts(), (std::vector<qsizetype> { 0, 5001 }));
    QVERIFY(late.remark().contains(QStringLiteral("10.0 % of the intervals")));
}

void TestAllanDeviation::readingsFasterThanTheTimesResolutionAreNoGaps()
{
    // Four readings a millisecond share their whole-millisecond times.
    const auto fast = ReadingIntervals::of(4000, [](qsizetype i) { return i / 4; });
    // i/4 gives four readings per millisecond, so three of every four intervals are 0 ms. These
    // are not gaps, and tau0 is 1 ms / 4 = 0.25 ms.
    QCOMPARE(fast.gaps(), qsizetype(0));
    QVERIFY(std::abs(fast.tau0Seconds() - 0.00025) < 1e-6);
    // A time that steps back still splits them.
    const auto back
        = ReadingIntervals::of(4000, [](qsizetype i) { return i / 4 - (i >= 2000 ? 5 : 0); });
    // From i = 2000 on, times drop by 5 ms: reading 1999 is at 499 and reading 2000 at 495, so the
    // backward step starts a stretch there.
    QCOMPARE(back.stretchStarts(), (std::vector<qsizetype> { 0, 2000 }));
}

void TestAllanDeviation::edfFollowsTheWhiteNoiseFormula()
{
    const std::vector<qint32> counts = poissonCounts(1000, 400.0, 8);
    const AllanDeviation curve = evenlySpaced(counts);
    for (const AllanDeviation::Point &point : curve.points()) {
        // 1000 counts are the differences of 1001 phase points.
        const double n = 1001.0; // phase points
        const double m = double(point.m);
        // At m = 1: (3·1000/2 − 2·999/1001)·4/9 = 1498.002·0.4444 ≈ 665.78, the value checked
        // below.
        const double edf = (3.0 * (n - 1.0) / (2.0 * m) - 2.0 * (n - 2.0) / n)
            * (4.0 * m * m / (4.0 * m * m + 5.0));
        QVERIFY(std::abs(point.edf - edf) <= 1e-12 * edf);
        // The confidence interval must bracket the deviation at every factor.
        QVERIFY(point.lo < point.adev && point.adev < point.hi);
    }
    // At m = 1 about 666 degrees of freedom: a chi-square that narrow is nearly normal,
    // the interval about ±1/sqrt(2 edf) of the deviation wide, a little longer above.
    const AllanDeviation::Point first = curve.points().front();
    QVERIFY(std::abs(first.edf - 665.7796) < 1e-3);
    // With edf ≈ 666, the half-width is about adev/36.5, roughly 2.7 % of the deviation.
    const double half = first.adev / std::sqrt(2.0 * first.edf);
    QVERIFY(std::abs((first.hi - first.lo) / 2.0 - half) < 0.01 * half);
    // The chi-square skew makes the upper part of the interval longer than the lower part.
    QVERIFY(first.hi - first.adev > first.adev - first.lo);
}

void TestAllanDeviation::intervalHoldsTheTrueDeviationAsOftenAsItsConfidence()
{
    // White noise of deviation s has the Allan deviation s / sqrt(m).
    constexpr int runs = 400;
    // Normal noise of deviation 10, so the true Allan deviation at factor m is 10/√m.
    constexpr double s = 10.0;
    // Counts how often the interval holds the truth, for four factors.
    std::vector<int> held(4, 0);
    for (int run = 0; run < runs; ++run) {
        // A different seed for each run makes the 400 curves independent samples.
        const std::vector<double> values = normalNoise(512, s, 1000 + unsigned(run));
        const auto curve = AllanDeviation::compute(values, ReadingIntervals::regular(512, 1.0));
        for (size_t k = 0; k < held.size(); ++k) {
            // Points 0, 2, 4 and 6; since factors double from 1, these are m = 1, 4, 16 and 64.
            const AllanDeviation::Point &point = curve->points()[k * 2];
            const double truth = s / std::sqrt(double(point.m));
            held[k] += point.lo <= truth && truth <= point.hi ? 1 : 0;
        }
    }
    for (const int count : held) {
        const double share = double(count) / runs;
        // Over 400 runs, the binomial standard error of the share is at most 0.025, so 0.08 allows
        // more than three standard errors.
        QVERIFY2(std::abs(share - AllanDeviation::CONFIDENCE) < 0.08,
            qPrintable(QString::number(share)));
    }
}

void TestAllanDeviation::whiteCountingNoiseFallsWithSlopeMinusHalf()
{
    // 65536 Poisson counts with a mean of 2000.
    const AllanDeviation curve = evenlySpaced(poissonCounts(1 << 16, 2000.0, 17));
    // White noise falls as tau^−1/2, so the fitted slope over m from 1 to 1024 must be within 0.05
    // of −0.5.
    QVERIFY(std::abs(slope(curve.points(), 1, 1024) + 0.5) < 0.05);
    // At m = 1 the deviation of Poisson counts: sqrt(mean).
    QVERIFY(std::abs(curve.points().front().adev - std::sqrt(2000.0)) < 0.02 * std::sqrt(2000.0));
}

void TestAllanDeviation::driftTurnsTheCurveUp()
{
    std::vector<qint32> counts = poissonCounts(1 << 15, 2000.0, 19);
    // Adds a slow sine of amplitude 0.05·3000 = 150 counts and period 2π·3000 ≈ 18850 readings.
    // Averaging shrinks the Poisson noise of about 45 counts at m = 1, while the sine takes over
    // at long taus, so the lowest point lies inside the curve.
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] += qint32(std::lround(0.05 * std::sin(double(i) / 3000.0) * 3000.0));
    const AllanDeviation curve = evenlySpaced(counts);
    const std::optional<AllanDeviation::Point> lowest = curve.minimum();
    QVERIFY(lowest);
    QVERIFY(lowest->m > 1);
    QVERIFY(lowest->m < curve.points().back().m);
    // The last point must be more than three times the minimum, showing a clear upturn.
    QVERIFY(curve.points().back().adev > 3.0 * lowest->adev);
}

void TestAllanDeviation::minimumIsTheLowestPoint()
{
    std::vector<qint32> counts = poissonCounts(1 << 14, 500.0, 23);
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] += qint32(i / 200);
    const AllanDeviation curve = evenlySpaced(counts, 0.1);
    const std::vector<AllanDeviation::Point> &points = curve.points();
    // Scans for the lowest point; on a tie the earliest one is kept.
    size_t lowest = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        if (points[i].adev < points[lowest].adev)
            lowest = i;
    }
    // The drift places the lowest point strictly inside the curve, neither first nor last.
    QVERIFY(lowest > 0 && lowest + 1 < points.size());
    QCOMPARE(curve.minimum()->m, points[lowest].m);
    const QRegularExpression form(
        QStringLiteral("^best averaging time ([0-9.]+) s, \u03c3 = ([0-9.]+) counts$"));
    const QRegularExpressionMatch match = form.match(curve.minimumText());
    QVERIFY2(match.hasMatch(), qPrintable(curve.minimumText()));
    // The text's tau must be within 0.5 % and its σ within 5 %, which allows for rounding in the
    // printed numbers.
    QVERIFY(std::abs(match.captured(1).toDouble() - points[lowest].tau_s)
        <= 0.005 * points[lowest].tau_s);
    QVERIFY(
        std::abs(match.captured(2).toDouble() - points[lowest].adev) <= 0.05 * points[lowest].adev);
}

void TestAllanDeviation::stopLeavesNoCurve()
{
    std::stop_source source;
    // The stop is requested before compute starts, so no curve is returned.
    source.request_stop();
    const std::vector<qint32> counts = poissonCounts(10000, 100.0, 2);
    QVERIFY(!AllanDeviation::compute(
        counts, ReadingIntervals::regular(10000, 0.1), source.get_token()));
}

QTEST_GUILESS_MAIN(TestAllanDeviation)
#include "tst_allandeviation.moc"
