/*
 * Checks that the plot presenter's reduced curve draws the same pixels as a plain graph given
 * every sample. Each test builds two identical plot widgets. One is driven through the presenter,
 * and the other gets an extra graph filled with all buffered samples. The test then compares axis
 * ranges, the number of points in the presenter's curve, and the grabbed images pixel for pixel.
 * Data rows cover random walks, noise, spikes, wrapped buffers, a wheel zoom, and a time axis with
 * bursts and gaps, while one test checks the reduction's chosen points directly.
 */
#include "BoundedSpinBox.h"
#include "SingleYPlot.h"
#include "StrictTest.h"
#include "models/data_models/ReducedCurve.h"
#include "models/data_models/SignalBuffer.h"
#include "presenters/DataPlotPresenter.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/console_views/PlotViewBar.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {

// The presenter's view beside the literal one: the same widget, whose curve is
// hidden and replaced by a plain QCustomPlot graph with every sample at x = 1 to n.
struct TwoPlots
{
    // Both widgets get the same size and are shown, so their axis rects and grabbed images come
    // out the same size.
    explicit TwoPlots(const QSize &size)
    {
        for (DataPlotWidget *view : { &plot_view, &literal_view }) {
            view->resize(size);
            view->show();
        }
        // Hiding the widget's own curve leaves the literal graph as the only line drawn in that
        // view.
        literal_view.data_curve->setVisible(false);
        // Beneath the crosshair, as the presenter's curve is.
        SingleYPlot &literal = *literal_view.signal_plot;
        literal.addLayer(QStringLiteral("literal"), literal.layer(QStringLiteral("main")),
            QCustomPlot::limBelow);
        literal_curve->setLayer(QStringLiteral("literal"));
        literal_curve->setPen(literal_view.data_curve->pen());
        literal_curve->setAntialiased(false);
        // With adaptive sampling off, QCustomPlot draws each point it is given, so this graph is
        // the unreduced reference.
        literal_curve->setAdaptiveSampling(false);
    }

    // Hands the literal curve all samples and draws both views.
    void draw()
    {
        // The presenter draws its reduced curve first; the loop then reads the presenter's own
        // buffer and axis, so both views show one set of samples.
        presenter.plotData();
        QVector<double> keys;
        QVector<double> values;
        const SignalBuffer &data = presenter.signal_data();
        const SampleAxis axis = presenter.axis();
        for (qsizetype index = 0; index < data.size(); ++index) {
            keys << axis.x(index);
            values << double(data.at(index));
        }
        // The true flag tells QCustomPlot the keys are already in order, so it does not sort them.
        literal_curve->setData(keys, values, true);
        literal_view.signal_plot->replot();
    }

    void setLength(int length)
    {
        // The length goes through the control first, and then the presenter is told to take it up.
        controls.data_points_box->setValue(length);
        presenter.updateDataLength();
    }

    PlotControlWidget controls;
    DataPlotWidget plot_view;
    // Declared after the control and view it is given, so both are constructed before it.
    DataPlotPresenter presenter { &controls, &plot_view };
    DataPlotWidget literal_view;
    // Initialised from literal_view, which must therefore be declared above it.
    QCPGraph *literal_curve = literal_view.signal_plot->addGraph();
};

// The pixels in which two images differ, as a failure message's text.
QString differences(const QImage &shown, const QImage &literal)
{
    // Images of different sizes cannot be compared pixel by pixel.
    if (shown.size() != literal.size())
        return QStringLiteral("sizes differ");
    qsizetype count = 0;
    QPoint firstAt;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // The post-increment makes the check true only for the first differing pixel, and the
            // && keeps count unchanged where pixels agree.
            if (shown.pixel(x, y) != literal.pixel(x, y) && count++ == 0)
                firstAt = QPoint(x, y);
        }
    }
    // An empty string means the images match, which compareImages takes as a pass.
    if (count == 0)
        return {};
    return QStringLiteral("%1 pixels differ, the first at (%2, %3)")
        .arg(count)
        .arg(firstAt.x())
        .arg(firstAt.y());
}

void compareImages(DataPlotWidget &shown, DataPlotWidget &literal)
{
    const QString found = differences(shown.grab().toImage(), literal.grab().toImage());
    QVERIFY2(found.isEmpty(), qPrintable(found));
}

} // namespace

class TestReducedCurve : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void drawsAsAllSamples_data();
    void drawsAsAllSamples();
    void zoomedViewIsReducedAfresh();
    void keepsEdgeNeighboursAndEnds();
    void timeAxisDrawsAsAllSamples_data();
    void timeAxisDrawsAsAllSamples();
};

void TestReducedCurve::initTestCase()
{
    // Standard paths are switched to their test locations before any test runs.
    QStandardPaths::setTestModeEnabled(true);
}

void TestReducedCurve::init()
{
    StrictTest::init();
    // Settings are cleared before each test, so none left behind by an earlier test carry over.
    QSettings().clear();
}

void TestReducedCurve::drawsAsAllSamples_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("noise");
    QTest::addColumn<int>("spike_every");
    QTest::addColumn<quint32>("seed");

    // A random walk of the given step, noise of the given spread on top of it, and
    // spikes both ways. Without step and noise the line is flat and its samples
    // share pixels; with much noise every pixel column spans the whole height.
    QTest::newRow("fewer samples than columns") << 300 << 250 << 900 << 300 << 0 << 50 << 1u;
    QTest::newRow("about two per column") << 2000 << 2000 << 1000 << 300 << 0 << 200 << 2u;
    // 73000 appended into a length of 50000 makes the buffer wrap and drop the oldest 23000.
    QTest::newRow("many per column, wrapped") << 50000 << 73000 << 700 << 300 << 0 << 1000 << 3u;
    QTest::newRow("noise from top to bottom") << 40000 << 40000 << 600 << 0 << 100000 << 0 << 4u;
    QTest::newRow("noisy walk, ten per column") << 10000 << 12000 << 1000 << 100 << 2000 << 0 << 5u;
    QTest::newRow("flat with rare spikes") << 30000 << 45000 << 800 << 0 << 0 << 3000 << 6u;
    QTest::newRow("not a multiple of the block")
        << 12345 << 30000 << 1500 << 300 << 0 << 1000 << 7u;
}

void TestReducedCurve::drawsAsAllSamples()
{
    QFETCH(int, length);
    QFETCH(int, appended);
    QFETCH(int, width);
    QFETCH(int, step);
    QFETCH(int, noise);
    QFETCH(int, spike_every);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    TwoPlots plots(QSize(width, 500));
    plots.setLength(length);

    qint64 level = 50'000;
    for (int count = 0; count < appended; ++count) {
        // bounded(-step, step + 1) yields -step to step inclusive; with a step of 0 it is always
        // 0, and the same holds for noise.
        level += random.bounded(-step, step + 1);
        const qint64 jitter = random.bounded(-noise, noise + 1);
        // A spike_every of 0 turns spikes off before bounded(spike_every) is ever called.
        const bool spike = spike_every > 0 && random.bounded(spike_every) == 0;
        plots.presenter.updatePlot(level + jitter + (spike ? random.bounded(-40'000, 40'001) : 0));
    }
    plots.draw();

    const SingleYPlot &plot = *plots.plot_view.signal_plot;
    QCOMPARE(plot.xAxis->range(), plots.literal_view.signal_plot->xAxis->range());
    QCOMPARE(plot.yAxis->range(), plots.literal_view.signal_plot->yAxis->range());
    // At most four points per pixel column plus four, e.g. at most 3208 for an axis rect 800
    // pixels wide.
    QVERIFY2(plots.plot_view.data_curve->dataCount() <= 4 * (plot.axisRect()->width() + 1) + 4,
        qPrintable(QString::number(plots.plot_view.data_curve->dataCount())));
    compareImages(plots.plot_view, plots.literal_view);
}

void TestReducedCurve::zoomedViewIsReducedAfresh()
{
    TwoPlots plots(QSize(800, 500));
    plots.setLength(100000);
    for (int count = 0; count < 100000; ++count)
        plots.presenter.updatePlot((count * 7919) % 1009 - (count % 5000 == 0 ? 9000 : 0));
    plots.draw();
    SingleYPlot &plot = *plots.plot_view.signal_plot;

    // As a wheel zoom would, around the middle of the view.
    const QPoint middle = plot.axisRect()->rect().center();
    QWheelEvent wheel(middle, plot.mapToGlobal(middle), {}, QPoint(0, 600), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    // Only the horizontal axis zooms, so the y axis stays on auto range.
    plot.axisRect()->setRangeZoom(Qt::Horizontal);
    QApplication::sendEvent(&plot, &wheel);
    QVERIFY(!plot.isAutoRange(Qt::Horizontal));
    QVERIFY(plot.isAutoRange(Qt::Vertical));
    const QCPRange zoomed = plot.xAxis->range();
    // Narrower than the 100000 samples, so the wheel did zoom in.
    QVERIFY(zoomed.size() < 90000);
    // The redraw for the zoomed range is pending rather than immediate; the test waits up to five
    // seconds for it to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!plots.presenter.isRedrawPending(), 5000);

    // Redrawing must not move the zoomed range.
    QCOMPARE(plot.xAxis->range(), zoomed);
    // The y axis still spans all samples, as with every point on the curve.
    QCOMPARE(plot.yAxis->range(), QCPRange(-9000, 1008));
    SingleYPlot &literal = *plots.literal_view.signal_plot;
    // The literal view's x range is fixed to the zoomed one so both views show the same span.
    literal.setAutoRange(Qt::Horizontal, false);
    literal.xAxis->setRange(zoomed);
    literal.replot();
    compareImages(plots.plot_view, plots.literal_view);
}

void TestReducedCurve::keepsEdgeNeighboursAndEnds()
{
    // Capacity equals the count appended, so every append is kept and sample i sits at x = i + 1.
    SignalBuffer data(1000);
    for (qint64 value = 0; value < 1000; ++value)
        QVERIFY(data.append(value % 10 == 3 ? -value : value, value) == SignalBuffer::Append::Kept);

    // Zoomed in between 100.5 and 120.5 over 400 pixels, each sample in a column of
    // its own: every sample inside, the two neighbours just outside, the ends and
    // the extremes of the whole buffer.
    const QList<QPointF> points = ReducedCurve::points(data, { 100.5, 120.5, 60, 400 });

    QList<double> xs;
    for (const QPointF &point : points)
        xs << point.x();
    // x = 1 is the first sample and 100 the neighbour left of 100.5. 101 to 120 lie inside, and
    // 121 is the neighbour right of 120.5. 994 holds the minimum, and 1000 is both the last sample
    // and the maximum.
    QList<double> expected { 1, 100 };
    for (int x = 101; x <= 121; ++x)
        expected << x;
    expected << 994 << 1000;
    QCOMPARE(xs, expected);
    // Each point's y is the sample stored at that x, not a value averaged or made up.
    for (const QPointF &point : points)
        QCOMPARE(point.y(), double(data.at(qsizetype(point.x()) - 1)));
}

void TestReducedCurve::timeAxisDrawsAsAllSamples_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("burst");
    QTest::addColumn<int>("gap_every");
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<quint32>("seed");

    // Readings come in bursts of up to `burst` within one millisecond, a few
    // milliseconds apart, with a pause of seconds (a detector away) now and then.
    QTest::newRow("steady, fewer than columns") << 500 << 500 << 900 << 1 << 0 << false << 11u;
    QTest::newRow("bursts, many per column") << 40000 << 40000 << 800 << 20 << 0 << false << 12u;
    QTest::newRow("gaps, wrapped") << 30000 << 70000 << 1000 << 5 << 9000 << false << 13u;
    QTest::newRow("gaps, zoomed in") << 30000 << 45000 << 700 << 5 << 4000 << true << 14u;
}

void TestReducedCurve::timeAxisDrawsAsAllSamples()
{
    QFETCH(int, length);
    QFETCH(int, appended);
    QFETCH(int, width);
    QFETCH(int, burst);
    QFETCH(int, gap_every);
    QFETCH(bool, zoomed);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    TwoPlots plots(QSize(width, 500));
    plots.setLength(length);
    qint64 now = 0;
    // The clock reads now by reference, so each advance in the loop below sets the time of the
    // readings that follow.
    plots.presenter.setClock([&now] { return now; });
    // The literal view's bar only has to look the same.
    for (DataPlotWidget *view : { &plots.plot_view, &plots.literal_view })
        view->view_bar->x_axis_box->setCurrentIndex(PlotViewBar::TIME_ENTRY);

    qint64 level = 50'000;
    int left_in_burst = 0;
    for (int count = 0; count < appended; ++count) {
        // When a burst is used up, bounded(burst) picks 0 to burst - 1 further readings after this
        // one, so each burst holds 1 to burst readings; with burst 1 every reading gets a time of
        // its own.
        if (left_in_burst-- <= 0) {
            left_in_burst = random.bounded(burst);
            // Bursts are 1 to 7 ms apart, and now and then a pause of 2000 to 19999 ms is added.
            now += random.bounded(1, 8);
            if (gap_every > 0 && random.bounded(gap_every) == 0)
                now += random.bounded(2'000, 20'000);
        }
        level += random.bounded(-300, 301);
        plots.presenter.updatePlot(level + random.bounded(-2000, 2001));
    }
    SingleYPlot &plot = *plots.plot_view.signal_plot;
    SingleYPlot &literal = *plots.literal_view.signal_plot;
    // The label is copied so the axis text matches in both images.
    literal.xAxis->setLabel(plot.xAxis->label());
    if (zoomed) {
        const SampleAxis axis = plots.presenter.axis();
        // The span runs from the sample a third of the way in to the one halfway, with each end
        // nudged inward so it does not lie on that sample's x.
        const QCPRange part(axis.x(length / 3) + 0.0004, axis.x(length / 2) - 0.0003);
        for (SingleYPlot *each : { &plot, &literal }) {
            // Auto range is turned off on both plots so draw keeps this span.
            each->setAutoRange(Qt::Horizontal, false);
            each->xAxis->setRange(part);
        }
    }
    plots.draw();

    QCOMPARE(plot.xAxis->range(), literal.xAxis->range());
    QCOMPARE(plot.yAxis->range(), literal.yAxis->range());
    QVERIFY2(plots.plot_view.data_curve->dataCount() <= 4 * (plot.axisRect()->width() + 1) + 4,
        qPrintable(QString::number(plots.plot_view.data_curve->dataCount())));
    compareImages(plots.plot_view, plots.literal_view);
}

QTEST_MAIN(TestReducedCurve)
#include "tst_reducedcurve.moc"
