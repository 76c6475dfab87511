/*
 * Tests CountHistogram::of, which bins counts as shown, optionally adds a shift to get absolute
 * counts, and compares each bin's readings with a count expected from a Poisson or normal law.
 * poissonCounts draws seeded Poisson counts and subtracts a shift, so every test works on data
 * that repeats from run to run. readingsIn adds up the readings over all bins, so a test can check
 * that the total matches the input. The cases cover a small mean with unit bins, a large mean with
 * wider bins, a wide range that must share bins, the variance-to-mean ratio, and the cases with no
 * expectation: no shift, or no readings.
 */
#include "StrictTest.h"
#include "statistics/CountHistogram.h"

#include <QTest>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Draws count values from a Poisson law with the given mean and subtracts shift to mimic counts as
// shown; for example, mean 20 and shift 15 give values around 5. Each value must fit in qint32 to
// survive the cast.
std::vector<qint32> poissonCounts(size_t count, double mean, qint64 shift, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::poisson_distribution<qint64> law(mean);
    std::vector<qint32> counts(count);
    for (qint32 &value : counts)
        value = qint32(law(engine) - shift);
    return counts;
}

// If this total equals the input size, the binning neither lost nor added a reading.
qint64 readingsIn(const CountHistogram &histogram)
{
    qint64 total = 0;
    for (const CountHistogram::Bin &bin : histogram.bins())
        total += bin.readings;
    return total;
}

} // namespace

class TestCountHistogram : public StrictTest
{
    Q_OBJECT

private slots:
    void poissonExpectationAtTheAbsoluteMean();
    void normalExpectationAtLargeMeans();
    void wideRangesShareBins();
    void varianceToMeanOfAbsoluteCounts_data();
    void varianceToMeanOfAbsoluteCounts();
    void noExpectationWithoutTheShift();
    void noReadings();
};

void TestCountHistogram::poissonExpectationAtTheAbsoluteMean()
{
    // Counts as shown: absolute counts around 20, less a baseline and offset of 15.
    const std::vector<qint32> counts = poissonCounts(20000, 20.0, 15, 4);
    // Passing 15 lets the histogram add it back, so it works on absolute counts around 20 rather
    // than the shown values around 5.
    const auto histogram = CountHistogram::of(counts, 15);
    QVERIFY(histogram);
    QCOMPARE(histogram->expectation(), CountHistogram::Expectation::Poisson);
    QCOMPARE(histogram->binWidth(), qint64(1));
    QCOMPARE(readingsIn(*histogram), qint64(counts.size()));
    // The mean as shown plus the shift is the absolute mean; counts averaging 5 give 20.
    const double mean
        = std::accumulate(counts.begin(), counts.end(), 0.0) / double(counts.size()) + 15.0;
    QVERIFY(std::abs(histogram->absoluteMean() - mean) < 1e-9);
    for (const CountHistogram::Bin &bin : histogram->bins()) {
        // Unit width means each bin holds a single value, so low equals high.
        QCOMPARE(bin.low, bin.high);
        const double k = double(bin.low + 15);
        // Poisson probability of the absolute count k, computed through logs as exp(k ln m − m −
        // ln k!) so that no power or factorial is formed directly. The bin's expectation must be
        // 20000 times this, within a relative tolerance of 1e-9.
        const double pmf = std::exp(k * std::log(mean) - mean - std::lgamma(k + 1.0));
        QVERIFY2(std::abs(bin.expected - 20000.0 * pmf) <= 1e-9 * 20000.0,
            qPrintable(QStringLiteral("%1: %2").arg(bin.low).arg(bin.expected)));
        // Well filled bins agree with the law within a few standard deviations.
        if (bin.expected > 100.0)
            QVERIFY(std::abs(double(bin.readings) - bin.expected) < 5.0 * std::sqrt(bin.expected));
    }
}

void TestCountHistogram::normalExpectationAtLargeMeans()
{
    // With mean 90000 the standard deviation is 300. A shift of 0 is still a known shift, so an
    // expectation is computed, and the normal law is expected at this size.
    const std::vector<qint32> counts = poissonCounts(50000, 90000.0, 0, 6);
    const auto histogram = CountHistogram::of(counts, 0);
    QCOMPARE(histogram->expectation(), CountHistogram::Expectation::Normal);
    double expected = 0.0;
    for (const CountHistogram::Bin &bin : histogram->bins())
        expected += bin.expected;
    // The bins span the readings, about ±4.5 standard deviations: nearly all the law.
    QVERIFY(std::abs(expected - 50000.0) < 0.001 * 50000.0);
    // The bin with the largest expectation must lie within one bin width of the mean 90000.
    const CountHistogram::Bin &middle
        = *std::max_element(histogram->bins().begin(), histogram->bins().end(),
            [](const auto &a, const auto &b) { return a.expected < b.expected; });
    QVERIFY(
        std::abs(double(middle.low + middle.high) / 2.0 - 90000.0) < double(histogram->binWidth()));
    // The normal density at its peak is 1/sqrt(2π·90000), about 1/752. Multiplying by 50000
    // readings and the bin width gives the middle bin's expected count, which must agree within
    // 1%.
    const double density = 1.0 / std::sqrt(2.0 * M_PI * 90000.0);
    QVERIFY(std::abs(middle.expected - 50000.0 * density * double(histogram->binWidth()))
        < 0.01 * middle.expected);
}

void TestCountHistogram::wideRangesShareBins()
{
    // The range runs from −1000 to 100000, far more values than MAX_BINS unit bins can hold, so
    // the bins must widen. The first bin must start at −1000, and both 100000 counts must land in
    // the last bin.
    const std::vector<qint32> counts { -1000, 0, 1, 999, 99000, 100000, 100000 };
    const auto histogram = CountHistogram::of(counts, std::nullopt);
    QVERIFY(qsizetype(histogram->bins().size()) <= CountHistogram::MAX_BINS);
    QCOMPARE(histogram->bins().front().low, qint64(-1000));
    QCOMPARE(histogram->bins().back().high, qint64(100000));
    QCOMPARE(histogram->bins().back().readings, qint64(2));
    QCOMPARE(readingsIn(*histogram), qint64(counts.size()));
    // Each bin starts one past the previous bin's high, so the bins leave no gap and no overlap.
    for (size_t i = 1; i < histogram->bins().size(); ++i)
        QCOMPARE(histogram->bins()[i].low, histogram->bins()[i - 1].high + 1);
}

void TestCountHistogram::varianceToMeanOfAbsoluteCounts_data()
{
    QTest::addColumn<std::vector<qint32>>("counts");
    QTest::addColumn<qint64>("shift");
    QTest::addColumn<double>("ratio");

    // {1, 2, 3} has the sample variance 1; its absolute mean is 10.
    QTest::newRow("shifted") << std::vector<qint32> { 1, 2, 3 } << qint64(8) << 0.1;
    // Here the values are negative as shown, but shift 12 still gives absolute values 9 to 11:
    // mean 10, variance 1, ratio 0.1.
    QTest::newRow("below zero as shown") << std::vector<qint32> { -3, -2, -1 } << qint64(12) << 0.1;
    // Shift 2 gives absolute values −1 to 1 with mean 0, so the ratio is undefined; NaN in the
    // ratio column marks this case.
    QTest::newRow("mean not above 0")
        << std::vector<qint32> { -3, -2, -1 } << qint64(2) << std::nan("");
}

void TestCountHistogram::varianceToMeanOfAbsoluteCounts()
{
    QFETCH(std::vector<qint32>, counts);
    QFETCH(qint64, shift);
    QFETCH(double, ratio);
    const auto histogram = CountHistogram::of(counts, shift);
    // NaN never compares equal, so this case takes its own branch, which checks for NaN, no
    // expectation and a non-empty reason.
    if (std::isnan(ratio)) {
        QVERIFY(std::isnan(histogram->varianceToMean()));
        QCOMPARE(histogram->expectation(), CountHistogram::Expectation::None);
        QVERIFY(!histogram->missingReason().isEmpty());
        return;
    }
    QVERIFY(std::abs(histogram->varianceToMean() - ratio) < 1e-12);
}

void TestCountHistogram::noExpectationWithoutTheShift()
{
    // Without a shift the absolute counts are unknown, so no law applies. The reason must mention
    // the baseline, and every bin keeps an expectation of 0.
    const auto histogram = CountHistogram::of(poissonCounts(100, 50.0, 0, 1), std::nullopt);
    QCOMPARE(histogram->expectation(), CountHistogram::Expectation::None);
    QVERIFY(std::isnan(histogram->varianceToMean()));
    QVERIFY(histogram->missingReason().contains(QStringLiteral("baseline")));
    for (const CountHistogram::Bin &bin : histogram->bins())
        QCOMPARE(bin.expected, 0.0);
}

void TestCountHistogram::noReadings()
{
    // Empty input still yields a histogram object, which has no bins.
    const auto histogram = CountHistogram::of({}, 0);
    QVERIFY(histogram->bins().empty());
    QCOMPARE(histogram->expectation(), CountHistogram::Expectation::None);
}

QTEST_GUILESS_MAIN(TestCountHistogram)
#include "tst_counthistogram.moc"
