/*
 * Drives the counting statistics presenter through a LiveConsole. Each test feeds it seeded
 * Poisson readings, turns measuring on and draws before the counting window is opened. The tests
 * wait on figures_shown and then check what the window shows. Histogram bar totals are checked
 * against the number of readings covered, and Allan curves against AllanDeviation results computed
 * here from the same counts at the console's 250 ms step or, in the last test, 1 ms. Together the
 * tests cover the whole plot, a selection, a request replaced by a newer one, and readings that
 * leave the ring while they are still being copied.
 */
#include "LiveConsole.h"
#include "StrictTest.h"
#include "statistics/AllanDeviation.h"
#include "statistics/CountHistogram.h"
#include "statistics/ReadingIntervals.h"
#include "views/console_views/AllanDeviationPlot.h"
#include "views/console_views/CountHistogramPlot.h"
#include "views/console_views/CountingStatisticsView.h"
#include "views/console_views/StatisticsPanel.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <qcustomplot.h>

#include <random>
#include <span>

namespace {

// The same seed always gives the same counts, so a failing run can be repeated exactly.
std::vector<qint32> poissonCounts(qsizetype count, double mean, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::poisson_distribution<qint32> law(mean);
    std::vector<qint32> counts(static_cast<size_t>(count));
    for (qint32 &value : counts)
        value = law(engine);
    return counts;
}

// The deviation of readings `step_s` apart, as the core gives it.
AllanDeviation deviationOf(std::span<const qint32> counts, double step_s)
{
    // ReadingIntervals::regular takes the step in seconds, so the console's 250 ms readings are
    // passed as 0.25.
    return *AllanDeviation::compute(
        counts, ReadingIntervals::regular(qsizetype(counts.size()), step_s));
}

qint64 barsTotal(const CountHistogramPlot *plot)
{
    qint64 total = 0;
    // Each bar's height is a number of readings, so the sum must equal the number of readings the
    // figures cover; the values are cast to qint64 before adding.
    for (auto bar = plot->bars->data()->constBegin(); bar != plot->bars->data()->constEnd(); ++bar)
        total += qint64(bar->value);
    return total;
}

} // namespace

// The Allan deviation and histogram window of the live statistics.
class TestCountingStatisticsPresenter : public StrictTest
{
    Q_OBJECT

private slots:
    void figuresOfTheView();
    void figuresFollowTheSelection();
    void aNewerRequestCancelsTheOlder();
    void copyInSlicesKeepsAheadOfTheRing();
};

void TestCountingStatisticsPresenter::figuresOfTheView()
{
    LiveConsole console;
    const std::vector<qint32> counts = poissonCounts(2000, 400.0, 1);
    console.append(counts);
    // Measuring is turned on and the plot drawn before the counting window opens, since the
    // window's figures are those of the statistics panel.
    console.statistics.setMeasuring(true);
    console.draw();
    QSignalSpy shown(&console.counting, &CountingStatisticsPresenter::figures_shown);
    QTest::mouseClick(console.tab.statistics_panel->counting_button, Qt::LeftButton);
    // The wait returns at the first figures_shown; 60 s is only the longest it will wait before
    // failing.
    QVERIFY(shown.wait(60000));
    const CountingStatisticsView *view = console.counting.view();
    QVERIFY(view->isVisible());
    QVERIFY(view->isWindow());

    // 0.25 s matches LiveConsole's default step of 250 ms.
    const AllanDeviation expected = deviationOf(counts, 0.25);
    const AllanDeviationPlot *allan = view->allan_plot;
    QCOMPARE(allan->curve->dataCount(), int(expected.points().size()));
    for (int i = 0; i < allan->curve->dataCount(); ++i) {
        QCOMPARE(allan->curve->data()->at(i)->key, expected.points()[size_t(i)].tau_s);
        QCOMPARE(allan->curve->data()->at(i)->value, expected.points()[size_t(i)].adev);
    }
    QCOMPARE(allan->minimumText(), expected.minimumText());
    QCOMPARE(barsTotal(view->histogram_plot), qint64(2000));
    QCOMPARE(view->scope(), console.tab.statistics_panel->scope());
    // Once the figures are shown, the view no longer reports itself busy.
    QVERIFY(!view->isBusy());
}

void TestCountingStatisticsPresenter::figuresFollowTheSelection()
{
    LiveConsole console;
    const std::vector<qint32> counts = poissonCounts(3000, 90.0, 2);
    console.append(counts);
    console.statistics.setMeasuring(true);
    console.draw();
    QVERIFY(console.openAndWait());

    QSignalSpy shown(&console.counting, &CountingStatisticsPresenter::figures_shown);
    // Readings 1001 to 1800, counted from 1 with both ends included, are the 800 readings at
    // indices 1000 to 1799, which is why the expected slice is subspan(1000, 800).
    console.select(1001, 1800);
    QVERIFY(shown.wait(60000));
    const CountingStatisticsView *view = console.counting.view();
    QCOMPARE(barsTotal(view->histogram_plot), qint64(800));
    const AllanDeviation expected = deviationOf(std::span(counts).subspan(1000, 800), 0.25);
    QCOMPARE(view->allan_plot->curve->dataCount(), int(expected.points().size()));
    QCOMPARE(view->allan_plot->minimumText(), expected.minimumText());
    QVERIFY(view->scope().startsWith(QStringLiteral("Selection")));
}

void TestCountingStatisticsPresenter::aNewerRequestCancelsTheOlder()
{
    LiveConsole console;
    const std::vector<qint32> counts = poissonCounts(4000, 50.0, 3);
    console.append(counts);
    console.statistics.setMeasuring(true);
    console.draw();
    QSignalSpy shown(&console.counting, &CountingStatisticsPresenter::figures_shown);
    console.counting.open();
    // Before the first figures can come back, a selection asks again.
    console.select(2001, 2500);
    QVERIFY(shown.wait(60000));
    // A total of 500 bars matches readings 2001 to 2500, so the figures shown belong to the
    // selection and not to the whole 4000 readings.
    QCOMPARE(barsTotal(console.counting.view()->histogram_plot), qint64(500));
    // Only the newer figures ever arrive.
    QTRY_VERIFY(!console.counting.isBusy());
    QCOMPARE(shown.count(), 1);
}

void TestCountingStatisticsPresenter::copyInSlicesKeepsAheadOfTheRing()
{
    // The ring is made COPY_SLICE readings longer than 40000, so copying it takes more than a
    // single COPY_SLICE.
    constexpr qsizetype LENGTH = CountingStatisticsPresenter::COPY_SLICE + 40000;
    // A 1 ms step, with a plot length equal to the number of readings, so the ring is full and
    // every further append pushes out the oldest reading.
    LiveConsole console(1);
    console.setLength(int(LENGTH));
    std::vector<qint32> counts = poissonCounts(LENGTH, 1000.0, 4);
    console.append(counts);
    console.statistics.setMeasuring(true);
    console.draw();
    QSignalSpy shown(&console.counting, &CountingStatisticsPresenter::figures_shown);
    console.counting.open();
    // Newer readings push the oldest out of the ring while the copy is under way; the
    // figures stay those of the readings asked for.
    QVERIFY(console.counting.isBusy());
    for (qint32 i = 0; i < 1000; ++i)
        console.append(qint32(5));
    QVERIFY(shown.wait(60000));
    const CountingStatisticsView *view = console.counting.view();
    // Exactly LENGTH readings are counted, so none of the appended readings got in.
    QCOMPARE(barsTotal(view->histogram_plot), qint64(LENGTH));
    // Readings 1 ms apart: what the millisecond times give, as the core reads them.
    std::vector<qint64> times(counts.size());
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = qint64(i);
    // The deviation is built from whole-millisecond times 0, 1, 2 and so on through
    // ReadingIntervals::of, the same path the presenter's times take, rather than from regular(…,
    // 0.001).
    const ReadingIntervals intervals = ReadingIntervals::of(
        qsizetype(times.size()), [&times](qsizetype i) { return times[size_t(i)]; });
    const AllanDeviation expected = *AllanDeviation::compute(counts, intervals);
    QCOMPARE(view->allan_plot->minimumText(), expected.minimumText());
    QCOMPARE(view->allan_plot->curve->dataCount(), int(expected.points().size()));
    QCOMPARE(view->allan_plot->curve->data()->at(0)->value, expected.points()[0].adev);
}

QTEST_MAIN(TestCountingStatisticsPresenter)
#include "tst_countingstatisticspresenter.moc"
