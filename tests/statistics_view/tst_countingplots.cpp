/*
 * Checks that the Allan deviation and histogram plots show exactly what the statistics core
 * computes from the same readings. Most tests draw their counts from a seeded Poisson generator,
 * so every run sees the same numbers. The Allan tests compare the curve points, the lowest-point
 * marker and its label, the error bars and the note, for a regular series, a split series and a
 * series that is too short. The histogram test sums the bar heights and checks that the expected
 * curve is shown or hidden with the expectation. The last test counts replots to show that a
 * hidden tab draws new figures once, and only when it is next shown.
 */
#include "StrictTest.h"
#include "models/data_models/CountingFigures.h"
#include "statistics/AllanDeviation.h"
#include "statistics/CountHistogram.h"
#include "statistics/ReadingIntervals.h"
#include "views/console_views/AllanDeviationPlot.h"
#include "views/console_views/CountHistogramPlot.h"
#include "views/console_views/CountingStatisticsView.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <qcustomplot.h>

#include <cmath>
#include <random>

// The Allan deviation and histogram plots show what the core worked out.
class TestCountingPlots : public StrictTest
{
    Q_OBJECT

private slots:
    void allanPlotMarksTheLowestPoint();
    void allanPlotSaysWhenReadingsAreSplit();
    void allanPlotWithTooFewReadings();
    void histogramWithAndWithoutExpectation();
    void hiddenTabDrawsItsFiguresOnceShown();
};

void TestCountingPlots::allanPlotMarksTheLowestPoint()
{
    // White counting noise with a slow drift: the curve falls and turns up.
    std::mt19937_64 engine(11);
    std::poisson_distribution<qint32> law(1000.0);
    std::vector<qint32> counts(20000);
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = law(engine) + qint32(i / 40);
    const AllanDeviation deviation
        = *AllanDeviation::compute(counts, ReadingIntervals::regular(20000, 0.1));
    AllanDeviationPlot plot;
    // The plot is shown before it is filled, so its axes have a real size; the label's pixel
    // position checked below depends on that size.
    plot.show();
    plot.showDeviation(deviation);

    const std::vector<AllanDeviation::Point> &points = deviation.points();
    QCOMPARE(plot.curve->dataCount(), int(points.size()));
    size_t lowest = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        QCOMPARE(plot.curve->data()->at(int(i))->key, points[i].tau_s);
        QCOMPARE(plot.curve->data()->at(int(i))->value, points[i].adev);
        if (points[i].adev < points[lowest].adev)
            lowest = i;
    }
    // The lowest point must lie inside the curve and not at either end. Otherwise the
    // fall-then-rise shape that the drift was meant to give is missing, and the marker checks
    // prove little.
    QVERIFY(lowest > 0 && lowest + 1 < points.size());
    QCOMPARE(plot.lowest->dataCount(), 1);
    QCOMPARE(plot.lowest->data()->at(0)->key, points[lowest].tau_s);
    QCOMPARE(plot.minimumText(), deviation.minimumText());
    QVERIFY(plot.minimumText().startsWith(QStringLiteral("best averaging time")));
    // The name stands at the lowest point, not somewhere on the plot.
    const auto *label = qobject_cast<QCPItemText *>(plot.plot->item(0));
    QVERIFY(label);
    const QPointF at(plot.plot->xAxis->coordToPixel(points[lowest].tau_s),
        plot.plot->yAxis->coordToPixel(points[lowest].adev));
    QCOMPARE(label->position->pixelPosition(), at);
    // The error bars span the confidence interval.
    QCOMPARE(plot.error_bars->dataCount(), int(points.size()));
    const QCPErrorBarsData bar = plot.error_bars->data()->at(int(lowest));
    // errorMinus and errorPlus are distances from adev, so subtracting and adding them must land
    // exactly on the interval ends lo and hi.
    QCOMPARE(points[lowest].adev - bar.errorMinus, points[lowest].lo);
    QCOMPARE(points[lowest].adev + bar.errorPlus, points[lowest].hi);
    QCOMPARE(plot.plot->xAxis->scaleType(), QCPAxis::stLogarithmic);
    QCOMPARE(plot.plot->yAxis->scaleType(), QCPAxis::stLogarithmic);
    // Both the first and the last tau must fall inside the x range, so no point is cut off by the
    // axis.
    QVERIFY(plot.plot->xAxis->range().contains(points.front().tau_s));
    QVERIFY(plot.plot->xAxis->range().contains(points.back().tau_s));
    // A regular series gives no note; the next test shows when a note appears.
    QVERIFY(plot.note().isEmpty());
}

void TestCountingPlots::allanPlotSaysWhenReadingsAreSplit()
{
    std::vector<qint64> times;
    for (qint64 i = 0; i < 4000; ++i)
        times.push_back(i * 100 + (i >= 2000 ? 60000 : 0));
    const ReadingIntervals intervals = ReadingIntervals::of(
        qsizetype(times.size()), [&times](qsizetype i) { return times[size_t(i)]; });
    std::mt19937_64 engine(13);
    std::poisson_distribution<qint32> law(100.0);
    std::vector<qint32> counts(4000);
    for (qint32 &count : counts)
        count = law(engine);
    AllanDeviationPlot plot;
    plot.showDeviation(*AllanDeviation::compute(counts, intervals));
    QVERIFY(!plot.note().isEmpty());
    // The note is the intervals' own remark, shown unchanged.
    QCOMPARE(plot.note(), intervals.remark());
}

void TestCountingPlots::allanPlotWithTooFewReadings()
{
    const std::vector<qint32> counts { 3, 4, 5 };
    AllanDeviationPlot plot;
    // Three readings give no point: the curve stays empty, there is no minimum text, and the note
    // says why.
    plot.showDeviation(*AllanDeviation::compute(counts, ReadingIntervals::regular(3, 1.0)));
    QCOMPARE(plot.curve->dataCount(), 0);
    QVERIFY(plot.minimumText().isEmpty());
    QVERIFY(plot.note().startsWith(QStringLiteral("Too few")));
}

void TestCountingPlots::histogramWithAndWithoutExpectation()
{
    std::mt19937_64 engine(12);
    std::poisson_distribution<qint32> law(30.0);
    std::vector<qint32> counts(5000);
    for (qint32 &count : counts)
        count = law(engine);
    CountHistogramPlot plot;
    plot.show();

    // With a value as the second argument the histogram has an expectation to draw, and the bars
    // must still add up to all 5000 readings.
    const CountHistogram known = *CountHistogram::of(counts, qint64(0));
    plot.showHistogram(known);
    double total = 0;
    for (auto bar = plot.bars->data()->constBegin(); bar != plot.bars->data()->constEnd(); ++bar)
        total += bar->value;
    QCOMPARE(total, 5000.0);
    QVERIFY(plot.expected->visible());
    QCOMPARE(plot.expected->dataCount(), int(known.bins().size()));
    QCOMPARE(plot.expected->data()->at(0)->value, known.bins().front().expected);
    // The note gives the variance-to-mean ratio with three decimals, as QString::number with 'f'
    // and 3 writes it; for example, 1.0 appears as 1.000.
    QVERIFY(plot.note().contains(QString::number(known.varianceToMean(), 'f', 3)));

    // With std::nullopt there is no expectation, so the expected curve is hidden and the note
    // carries the histogram's missing reason instead.
    const CountHistogram unknown = *CountHistogram::of(counts, std::nullopt);
    plot.showHistogram(unknown);
    QVERIFY(!plot.expected->visible());
    QVERIFY(plot.note().contains(unknown.missingReason()));
}

void TestCountingPlots::hiddenTabDrawsItsFiguresOnceShown()
{
    CountingSeries series;
    std::mt19937_64 engine(14);
    std::poisson_distribution<qint32> law(400.0);
    for (qint64 i = 0; i < 5000; ++i) {
        series.counts.push_back(law(engine));
        series.times_ms.push_back(i * 100);
    }
    series.absolute_shift = 0;
    const CountingFigures figures = *CountingFigures::of(series, {});
    CountingStatisticsView view;
    view.resize(640, 480);
    view.show();
    // Waiting for the window to be exposed lets the view lay out at 640 by 480 before its tabs are
    // switched.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Both tabs have been shown at their size once.
    view.tabs->setCurrentWidget(view.histogram_plot);
    view.tabs->setCurrentWidget(view.allan_plot);
    QCustomPlot *plot = view.histogram_plot->plot;
    // Only the histogram plot's replots are counted; from here on the Allan tab is the current
    // one.
    QSignalSpy drawn(plot, &QCustomPlot::afterReplot);
    view.showFigures(figures);
    // Figures given while the histogram tab is hidden are not drawn yet.
    QCOMPARE(drawn.count(), 0);

    view.tabs->setCurrentWidget(view.histogram_plot);
    // Bringing the histogram tab forward draws the waiting figures exactly once.
    QCOMPARE(drawn.count(), 1);
    // Shown again without new figures, it has nothing new to draw.
    view.tabs->setCurrentWidget(view.allan_plot);
    view.tabs->setCurrentWidget(view.histogram_plot);
    QCOMPARE(drawn.count(), 1);
}

QTEST_MAIN(TestCountingPlots)
#include "tst_countingplots.moc"
