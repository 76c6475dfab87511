/*
 * Checks the all-detectors plot and its presenter against figures the test works out on its own.
 * Two detectors' readings are generated on fixed millisecond grids, merged in time order and fed
 * to the presenter, and a drawFrame call brings curves, axis range, labels and statistics up to
 * date before anything is read back. A plain nearest-reading pairing computed in the test is the
 * yardstick for the presenter's ratio, its counts of unpaired and zero-reference signal readings,
 * and its mean, spread, minimum and maximum. Further cases cover curve colours, removing a
 * detector, shared x values, invalid ratio choices, the data-length cap and the pairing class used
 * alone.
 */
#include "DenseLineGraph.h"
#include "SingleYPlot.h"
#include "StrictTest.h"
#include "measurement/Reading.h"
#include "models/data_models/RatioPairing.h"
#include "presenters/AllDetectorsPresenter.h"
#include "views/console_views/AllDetectorsView.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using std::chrono::steady_clock;

// Fixed detector names; SIGNAL is the numerator and REFERENCE the denominator of every ratio set
// up here.
const QString SIGNAL = QStringLiteral("SIPM-A1-1042");
const QString REFERENCE = QStringLiteral("SIPM-A1-2077");

// An arbitrary moment of the steady clock that every detector shares.
const steady_clock::time_point START = steady_clock::time_point {} + std::chrono::hours(5);

// Builds a reading taken `after` START with the given zeroed value; the raw count sits 7 above it,
// so checks that expect the zeroed values (10, 11, 12 in readingsOfOneMomentShareX, ms / 1000 in
// detectorsAndRatioKeepDataLength) fail if the raw count is plotted instead.
Reading readingAt(std::chrono::microseconds after, qint64 zeroed)
{
    Reading reading;
    reading.count = zeroed + 7;
    reading.zeroed = zeroed;
    reading.time.monotonic = START + after;
    return reading;
}

// One generated reading: its time in milliseconds after START and the zeroed value it carries.
struct Timed
{
    qint64 ms = 0;
    qint64 count = 0;
};

// The reference every 10 ms from 0 to 1,000 ms but for a gap from 400 to 600 ms, with
// a count of 0 at 800 ms; the signal every 7 ms from 3 ms on, so the two rates differ.
std::vector<Timed> referenceReadings()
{
    std::vector<Timed> readings;
    for (qint64 ms = 0; ms <= 1000; ms += 10) {
        // The strict bounds keep 400 and 600 ms, so the gap drops the 19 readings from 410 to 590
        // ms and 82 remain.
        if (ms > 400 && ms < 600)
            continue;
        // At 10 ms the value is 1000 + 370 % 50 = 1020; every value but the 0 at 800 ms lies
        // between 1000 and 1040, so every other reference gives a positive denominator.
        readings.push_back({ ms, ms == 800 ? 0 : 1000 + (ms * 37) % 50 });
    }
    return readings;
}

std::vector<Timed> signalReadings()
{
    std::vector<Timed> readings;
    // Times 3, 10, …, 997 ms, 143 readings, with values from 480 to 519; at 3 ms, 500 + 39 − 20 =
    // 519. Times 10, 80, 150 … coincide with reference times, which feedBoth has to order.
    for (qint64 ms = 3; ms <= 1000; ms += 7)
        readings.push_back({ ms, 500 + (ms * 13) % 40 - 20 });
    return readings;
}

// The ratio as the README states it, worked out the plain way: each signal reading over
// the nearest reference reading (the earlier on a tie) when it lies within half the
// median interval, here 10 ms / 2.
struct Expected
{
    // x is the signal time in seconds, y the signal value over the paired reference value.
    std::vector<QPointF> ratios;
    // Signal readings whose nearest reference lies beyond the reach, such as those inside the gap.
    qsizetype unpaired = 0;
    // Signal readings whose nearest reference is in reach but holds 0 or less; here only the 800
    // ms reference can cause this.
    qsizetype reference_not_positive = 0;
};

// Bounds are in seconds and inclusive, so -1 to 2 takes in every signal reading; the brute-force
// scan over all references keeps the expected figures independent of the presenter's own pairing.
Expected directRatio(double from, double to)
{
    const double reach = 10.0 / 2;
    const std::vector<Timed> references = referenceReadings();
    Expected expected;
    for (const Timed &signal : signalReadings()) {
        const double x = double(signal.ms) / 1000;
        if (x < from || x > to)
            continue;
        const Timed *nearest = nullptr;
        for (const Timed &reference : references) {
            // The strict < keeps the earlier reference on a tie because references come in rising
            // time: the signal at 45 ms lies 5 ms from both 40 and 50 and is paired with 40.
            if (!nearest || std::abs(reference.ms - signal.ms) < std::abs(nearest->ms - signal.ms))
                nearest = &reference;
        }
        // A distance of exactly the reach still pairs, as at 45 ms; the signal at 437 ms is 37 ms
        // from 400 and counts as unpaired, and the one at 801 ms is 1 ms from the zero at 800 and
        // counts as reference_not_positive.
        if (std::abs(nearest->ms - signal.ms) > reach)
            ++expected.unpaired;
        else if (nearest->count <= 0)
            ++expected.reference_not_positive;
        else
            expected.ratios.push_back({ x, double(signal.count) / double(nearest->count) });
    }
    return expected;
}

// A shown view with its presenter.
struct ShownPlot
{
    // Shown at a fixed 1200 × 700 so the plot has real pixel columns and an axis range to read
    // back after drawFrame.
    ShownPlot()
    {
        view.resize(1200, 700);
        view.show();
    }

    // Both detectors' readings in the order of their times, as they arrive.
    void feedBoth()
    {
        const std::vector<Timed> references = referenceReadings();
        const std::vector<Timed> signal = signalReadings();
        size_t r = 0;
        size_t s = 0;
        while (r < references.size() || s < signal.size()) {
            // On equal times the reference goes first (<=), so at 10 ms the reference reading is
            // already held when the signal reading arrives; once one list runs out the other is
            // drained.
            if (r < references.size() && (s == signal.size() || references[r].ms <= signal[s].ms)) {
                presenter.addReading(REFERENCE,
                    readingAt(std::chrono::milliseconds(references[r].ms), references[r].count));
                ++r;
            } else {
                presenter.addReading(
                    SIGNAL, readingAt(std::chrono::milliseconds(signal[s].ms), signal[s].count));
                ++s;
            }
        }
    }

    // Declared before presenter, so it is built first and destroyed last; the presenter is given
    // its address at construction.
    AllDetectorsView view;
    AllDetectorsPresenter presenter { &view };
};

// Average of the y values; an empty list gives 0 / 0, NaN.
double mean(const std::vector<QPointF> &ratios)
{
    double sum = 0;
    for (const QPointF &ratio : ratios)
        sum += ratio.y();
    return sum / double(ratios.size());
}

// Sample standard deviation, dividing by n − 1, the form the presenter's standard_deviation is
// held to.
double standardDeviation(const std::vector<QPointF> &ratios)
{
    const double average = mean(ratios);
    double squares = 0;
    for (const QPointF &ratio : ratios)
        squares += (ratio.y() - average) * (ratio.y() - average);
    return std::sqrt(squares / double(ratios.size() - 1));
}

bool near(double actual, double expected)
{
    // Relative tolerance of 1e-12 that turns absolute when |expected| is below 1, so rounding from
    // a different summation order passes but any real difference fails.
    return std::abs(actual - expected) <= 1e-12 * std::max(1.0, std::abs(expected));
}

} // namespace

// Each private slot is one test case run by QTest; a slot with a _data twin runs once per row it
// adds.
class TestAllDetectorsView : public StrictTest
{
    Q_OBJECT

private slots:
    void ratioAgainstDirectComputation_data();
    void ratioAgainstDirectComputation();
    void curvesHaveDistinctColoursAndLegendNames();
    void removedDetectorLeavesPlotAndEndsRatio();
    void readingsOfOneMomentShareX();
    void sameDetectorTwiceShowsNoRatio();
    void detectorsAndRatioKeepDataLength();
    void silentReferenceLeavesSignalUnpaired();
};

void TestAllDetectorsView::ratioAgainstDirectComputation_data()
{
    QTest::addColumn<bool>("chosenFirst");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    // NaN in from and to marks rows that leave the x axis on its automatic range; the test tells
    // them apart with isnan.
    const double all = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("chosen before the readings, all shown") << true << all << all;
    QTest::newRow("chosen after the readings, all shown") << false << all << all;
    // 0.25 to 0.65 s covers the 400 to 600 ms gap, so unpaired is above zero.
    QTest::newRow("a stretch shown, gap included") << true << 0.25 << 0.65;
    // 0.7 to 0.9 s covers the zero reference at 800 ms, so reference_not_positive is above zero.
    QTest::newRow("a stretch shown with the zero reference") << false << 0.7 << 0.9;
}

void TestAllDetectorsView::ratioAgainstDirectComputation()
{
    QFETCH(bool, chosenFirst);
    QFETCH(double, from);
    QFETCH(double, to);
    ShownPlot plot;
    plot.presenter.addDetector(REFERENCE);
    plot.presenter.addDetector(SIGNAL);
    // Choosing the ratio before or after the readings must give the same figures, so readings fed
    // before setRatio still count.
    if (chosenFirst)
        plot.presenter.setRatio(SIGNAL, REFERENCE);
    plot.feedBoth();
    if (!chosenFirst)
        plot.presenter.setRatio(SIGNAL, REFERENCE);
    const bool stretch = !std::isnan(from);
    if (stretch) {
        // Auto range is off so the stretch set next limits what is shown; shownStatistics then
        // covers only that stretch, matching directRatio(from, to).
        plot.view.plot->setAutoRange(Qt::Horizontal, false);
        plot.view.plot->xAxis->setRange(from, to);
    }
    plot.presenter.drawFrame();

    // Read after drawFrame, which brings the axis up to date.
    const QCPRange shown = plot.view.plot->xAxis->range();
    const Expected expected = stretch ? directRatio(from, to) : directRatio(-1, 2);
    if (!stretch) {
        // The whole time the readings span, from the plot's first reading.
        QCOMPARE(shown.lower, 0.0);
        QCOMPARE(shown.upper, 1.0);
    }
    // Guards against a stretch holding too few ratios for the statistics to be a real check.
    QVERIFY(expected.ratios.size() > 10);
    const RatioSeries::Statistics figures = plot.presenter.shownStatistics();
    QCOMPARE(figures.pairs, qsizetype(expected.ratios.size()));
    QCOMPARE(figures.unpaired, expected.unpaired);
    QCOMPARE(figures.reference_not_positive, expected.reference_not_positive);
    QVERIFY2(near(figures.mean, mean(expected.ratios)),
        qPrintable(QStringLiteral("%1 != %2").arg(figures.mean).arg(mean(expected.ratios))));
    const double deviation = standardDeviation(expected.ratios);
    QVERIFY(near(figures.standard_deviation, deviation));
    // Standard error is the sample deviation over √n.
    QVERIFY(near(figures.standard_error, deviation / std::sqrt(double(expected.ratios.size()))));
    double lowest = expected.ratios.front().y();
    double highest = lowest;
    for (const QPointF &ratio : expected.ratios) {
        lowest = std::min(lowest, ratio.y());
        highest = std::max(highest, ratio.y());
    }
    // QCOMPARE on doubles is fuzzy; minimum and maximum are single ratios rather than sums, so
    // they match directly.
    QCOMPARE(figures.minimum, lowest);
    QCOMPARE(figures.maximum, highest);
    // The pair count shows as a plain integer, the mean and maximum with six significant digits as
    // QString::number 'g', 6 gives them.
    QCOMPARE(plot.view.pairs_label->text(), QString::number(expected.ratios.size()));
    QCOMPARE(plot.view.mean_label->text(), QString::number(mean(expected.ratios), 'g', 6));
    QCOMPARE(plot.view.maximum_label->text(), QString::number(highest, 'g', 6));
    // The note names the unpaired count and, for a zero reference, the words "0 or less"; each is
    // checked only when the shown stretch has such readings.
    if (expected.unpaired > 0)
        QVERIFY(plot.view.note_label->text().contains(QString::number(expected.unpaired)));
    if (expected.reference_not_positive > 0)
        QVERIFY(plot.view.note_label->text().contains(QStringLiteral("0 or less")));

    // Fewer ratios than pixel columns: the curve draws every one, at its signal
    // reading's time.
    const Expected all = directRatio(-1, 2);
    // Collects the ratio curve's points inside the shown range; the wanted list filters all ratios
    // by the same bounds, so both sides use the range the plot actually shows.
    std::vector<QPointF> drawn;
    for (auto point = plot.view.ratio_curve->data()->constBegin();
         point != plot.view.ratio_curve->data()->constEnd(); ++point) {
        if (point->key >= shown.lower && point->key <= shown.upper)
            drawn.push_back({ point->key, point->value });
    }
    std::vector<QPointF> wanted;
    for (const QPointF &ratio : all.ratios) {
        if (ratio.x() >= shown.lower && ratio.x() <= shown.upper)
            wanted.push_back(ratio);
    }
    // Each drawn key equals the signal reading's time in seconds, 3 ms giving 0.003, and each
    // value its ratio.
    QCOMPARE(drawn, wanted);
    // The curve's name is the signal, " / " and the reference.
    QCOMPARE(plot.view.ratio_curve->name(), SIGNAL + QStringLiteral(" / ") + REFERENCE);
    QVERIFY(plot.view.ratio_curve->visible());
}

void TestAllDetectorsView::curvesHaveDistinctColoursAndLegendNames()
{
    ShownPlot plot;
    QStringList names;
    // One detector per available colour, named SIPM-A1-1000 upward, so every colour is handed out
    // once.
    for (int number = 0; number < AllDetectorsView::CURVE_COLOURS; ++number) {
        names.append(QStringLiteral("SIPM-A1-%1").arg(1000 + number));
        plot.presenter.addDetector(names.last());
    }
    plot.presenter.drawFrame();
    QCOMPARE(plot.presenter.detectors(), names);
    // No ratio is chosen, so the legend counts only the detectors.
    QCOMPARE(plot.view.plot->legend->itemCount(), names.size());
    std::vector<QColor> colours;
    for (const QString &name : names) {
        DenseLineGraph *curve = plot.presenter.curveOf(name);
        QVERIFY(curve);
        QCOMPARE(curve->name(), name);
        auto *entry = plot.view.plot->legend->itemWithPlottable(curve);
        QVERIFY(entry);
        QVERIFY(entry->visible());
        colours.push_back(curve->pen().color());
    }
    // Apart enough to be told apart, not merely different numbers.
    for (size_t one = 0; one < colours.size(); ++one) {
        for (size_t other = one + 1; other < colours.size(); ++other) {
            // Manhattan distance in RGB: pure red against pure blue gives 510, while two colours
            // 20 apart in each channel give 60, the least accepted.
            const int distance = std::abs(colours[one].red() - colours[other].red())
                + std::abs(colours[one].green() - colours[other].green())
                + std::abs(colours[one].blue() - colours[other].blue());
            QVERIFY2(distance >= 60,
                qPrintable(QStringLiteral("%1 and %2")
                               .arg(names[qsizetype(one)], names[qsizetype(other)])));
        }
    }
    // The signal box holds one entry more than the detectors, the no-ratio entry; the reference
    // box holds exactly one per detector.
    QCOMPARE(plot.view.signal_box->count(), names.size() + 1);
    QCOMPARE(plot.view.reference_box->count(), names.size());
}

void TestAllDetectorsView::removedDetectorLeavesPlotAndEndsRatio()
{
    ShownPlot plot;
    const QString third = QStringLiteral("SIPM-B2-0007");
    plot.presenter.addDetector(REFERENCE);
    plot.presenter.addDetector(SIGNAL);
    plot.presenter.addDetector(third);
    plot.presenter.setRatio(SIGNAL, REFERENCE);
    plot.feedBoth();
    plot.presenter.drawFrame();
    // Figures and colour are taken before removal to compare with afterwards.
    const RatioSeries::Statistics before = plot.presenter.shownStatistics();
    const QColor referenceColour = plot.presenter.curveOf(REFERENCE)->pen().color();
    // Kept only to ask hasPlottable afterwards; it is not dereferenced once the detector is
    // removed.
    DenseLineGraph *removed = plot.presenter.curveOf(REFERENCE);

    plot.presenter.removeDetector(REFERENCE);
    plot.presenter.drawFrame();
    // The removed curve is gone from the plot itself, not just hidden.
    QVERIFY(!plot.view.plot->hasPlottable(removed));
    QCOMPARE(plot.view.plot->graphCount(), 3); // two detectors and the ratio
    QCOMPARE(plot.presenter.detectors(), QStringList({ SIGNAL, third }));
    QCOMPARE(plot.view.reference_box->findText(REFERENCE), -1);
    QCOMPARE(plot.view.signal_box->findText(REFERENCE), -1);
    // Removing the reference ends the ratio: the signal box returns to its no-ratio entry and
    // signalName is empty.
    QCOMPARE(plot.view.signal_box->currentIndex(), AllDetectorsView::NO_RATIO_ENTRY);
    QVERIFY(plot.presenter.signalName().isEmpty());
    QVERIFY2(plot.view.note_label->text().contains(QStringLiteral("ended")),
        qPrintable(plot.view.note_label->text()));
    QVERIFY(plot.view.note_label->text().contains(REFERENCE));
    // What was paired stays as it was; no reading adds to it any more.
    QCOMPARE(plot.presenter.shownStatistics().pairs, before.pairs);
    // Readings after removal, one for the ended ratio's signal and one for the removed detector,
    // both at 1001 ms; the ratio stays at 143 entries, the count of signal readings fed before.
    plot.presenter.addReading(SIGNAL, readingAt(std::chrono::milliseconds(1001), 400));
    plot.presenter.addReading(REFERENCE, readingAt(std::chrono::milliseconds(1001), 800));
    plot.presenter.drawFrame();
    QCOMPARE(plot.presenter.ratio().size(), qsizetype(signalReadings().size()));
    for (const QString &name : { SIGNAL, third })
        QCOMPARE(plot.view.plot->legend->itemWithPlottable(plot.presenter.curveOf(name)) != nullptr,
            true);
    QCOMPARE(plot.view.plot->legend->itemCount(), 3);

    // Its colour is free again.
    plot.presenter.addDetector(QStringLiteral("SIPM-C3-0001"));
    // The new detector takes the colour the removed reference had.
    QCOMPARE(
        plot.presenter.curveOf(QStringLiteral("SIPM-C3-0001"))->pen().color(), referenceColour);
    // A new ratio replaces the ended one.
    plot.presenter.setRatio(SIGNAL, third);
    // setRatio clears the note that the earlier ratio ended.
    QVERIFY(!plot.view.note_label->text().contains(QStringLiteral("ended")));
    QCOMPARE(plot.view.ratio_curve->name(), SIGNAL + QStringLiteral(" / ") + third);
}

void TestAllDetectorsView::readingsOfOneMomentShareX()
{
    using std::chrono::microseconds;
    ShownPlot plot;
    plot.presenter.addDetector(SIGNAL);
    plot.presenter.addDetector(REFERENCE);
    // The plot's first reading 0.4 ms after START; the second detector starts later,
    // so each curve's own clock starts elsewhere.
    plot.presenter.addReading(SIGNAL, readingAt(microseconds(400), 10));
    plot.presenter.addReading(REFERENCE, readingAt(microseconds(5700), 20));
    plot.presenter.addReading(SIGNAL, readingAt(microseconds(9100), 11));
    plot.presenter.addReading(REFERENCE, readingAt(microseconds(12345), 21));
    plot.presenter.addReading(SIGNAL, readingAt(microseconds(12345), 12));
    plot.presenter.drawFrame();

    const auto pointsOf = [&plot](const QString &name) {
        std::vector<QPointF> points;
        const auto data = plot.presenter.curveOf(name)->data();
        for (auto point = data->constBegin(); point != data->constEnd(); ++point)
            points.push_back({ point->key, point->value });
        return points;
    };
    // Whole milliseconds since the plot's first reading: 5.3, 8.7 and 11.945 ms.
    QCOMPARE(pointsOf(SIGNAL), std::vector<QPointF>({ { 0.0, 10 }, { 0.008, 11 }, { 0.011, 12 } }));
    // The reference's first point is at 0.005, not 0: x counts from the plot's first reading at
    // 400 µs, and 5700 − 400 = 5300 µs.
    QCOMPARE(pointsOf(REFERENCE), std::vector<QPointF>({ { 0.005, 20 }, { 0.011, 21 } }));
    // The very same x, not merely a near one.
    QVERIFY(pointsOf(SIGNAL).back().x() == pointsOf(REFERENCE).back().x());
    QVERIFY(pointsOf(REFERENCE).front().x() == 5 / 1000.0);
    // The axis spans the plot's first to last x, 0 to 0.011 s.
    QCOMPARE(plot.view.plot->xAxis->range().lower, 0.0);
    QCOMPARE(plot.view.plot->xAxis->range().upper, 0.011);
}

void TestAllDetectorsView::sameDetectorTwiceShowsNoRatio()
{
    ShownPlot plot;
    plot.presenter.addDetector(SIGNAL);
    plot.presenter.addDetector(REFERENCE);
    // Both boxes are set to SIGNAL, reference first, through the boxes themselves rather than
    // setRatio.
    plot.view.reference_box->setCurrentIndex(plot.view.reference_box->findText(SIGNAL));
    plot.view.signal_box->setCurrentIndex(plot.view.signal_box->findText(SIGNAL));
    plot.feedBoth();
    plot.presenter.drawFrame();
    QVERIFY(plot.presenter.signalName().isEmpty());
    // With no valid ratio the curve is hidden and the mean label shows an en dash.
    QVERIFY(!plot.view.ratio_curve->visible());
    QCOMPARE(plot.view.mean_label->text(), QStringLiteral("–"));
    QVERIFY(plot.view.note_label->text().contains(QStringLiteral("two different")));
    // An unknown detector shows no ratio either.
    plot.presenter.setRatio(SIGNAL, QStringLiteral("SIPM-Z9-0000"));
    QVERIFY(plot.presenter.signalName().isEmpty());
    // An unknown reference also resets the signal box to its no-ratio entry.
    QCOMPARE(plot.view.signal_box->currentIndex(), AllDetectorsView::NO_RATIO_ENTRY);
    // The signal box is set back to SIGNAL so that the reference chosen next completes a valid
    // pair.
    plot.view.signal_box->setCurrentIndex(plot.view.signal_box->findText(SIGNAL));
    // Choosing the other reference in the box starts the ratio.
    plot.view.reference_box->setCurrentIndex(plot.view.reference_box->findText(REFERENCE));
    plot.presenter.drawFrame();
    QCOMPARE(plot.presenter.signalName(), SIGNAL);
    // Every pair from readings fed before the ratio was chosen counts.
    QCOMPARE(plot.presenter.shownStatistics().pairs, qsizetype(directRatio(-1, 2).ratios.size()));
}

void TestAllDetectorsView::detectorsAndRatioKeepDataLength()
{
    ShownPlot plot;
    plot.presenter.addDetector(SIGNAL);
    plot.presenter.addDetector(REFERENCE);
    plot.presenter.setRatio(SIGNAL, REFERENCE);
    // Keeps 50 readings per series; set before the 250 readings per detector are fed.
    plot.presenter.setDataLength(50);
    for (qint64 ms = 0; ms < 1000; ms += 4) {
        plot.presenter.addReading(REFERENCE, readingAt(std::chrono::milliseconds(ms), 1000));
        // The reference stays at 1000 and the signal's value is its own time in ms, so each ratio
        // is ms / 1000: 800 ms gives 0.8.
        plot.presenter.addReading(SIGNAL, readingAt(std::chrono::milliseconds(ms), ms));
    }
    plot.presenter.drawFrame();
    QCOMPARE(plot.presenter.ratio().size(), qsizetype(50));
    // The newest 50 readings: 800 to 996 ms.
    QCOMPARE(plot.view.plot->xAxis->range().lower, 0.8);
    QCOMPARE(plot.presenter.curveOf(SIGNAL)->data()->constBegin()->key, 0.8);
    const RatioSeries::Statistics figures = plot.presenter.shownStatistics();
    QCOMPARE(figures.pairs, qsizetype(50));
    // Minimum and maximum are the oldest and newest kept ratios, 800 / 1000 and 996 / 1000.
    QCOMPARE(figures.minimum, 0.8);
    QCOMPARE(figures.maximum, 0.996);
}

void TestAllDetectorsView::silentReferenceLeavesSignalUnpaired()
{
    // The pairing class driven directly, without presenter or view; outcomes are appended to
    // settled as they become final.
    RatioPairing pairing;
    std::vector<RatioPairing::Outcome> settled;
    for (qint64 ms = 0; ms <= 40; ms += 10)
        pairing.addReference(ms, 100, settled);
    // The reach is half the 10 ms reference interval.
    QCOMPARE(pairing.reach(), 5.0);
    // The reference falls silent after 40 ms; the signal goes on.
    for (qint64 ms = 38; ms <= 38 + RatioPairing::WAIT_MS + 100; ms += 4)
        pairing.addSignal(ms, 50, settled);
    QVERIFY(!settled.empty());
    // The signal at 38 ms pairs with the reference at 40 ms, 2 ms away: 50 / 100 = 0.5.
    QCOMPARE(settled.front().result, RatioPairing::Result::Paired);
    QCOMPARE(settled.front().ratio, 0.5);
    // 42 ms is 2 ms from 40 and still pairs.
    QCOMPARE(settled.at(1).time, 42);
    QCOMPARE(settled.at(1).result, RatioPairing::Result::Paired);
    // 46 ms is 6 ms from 40, beyond the reach; the reference at 50 ms never comes, and the reading
    // settles as Unpaired instead of waiting indefinitely.
    QCOMPARE(settled.at(2).time, 46);
    QCOMPARE(settled.at(2).result, RatioPairing::Result::Unpaired);
    for (size_t index = 2; index < settled.size(); ++index)
        QCOMPARE(settled[index].result, RatioPairing::Result::Unpaired);
    // Only the readings of the last wait are still held.
    QVERIFY(pairing.pending() <= RatioPairing::WAIT_MS / 4 + 1);
}

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT test class is declared
// in this .cpp.
QTEST_MAIN(TestAllDetectorsView)
#include "tst_alldetectorsview.moc"
