#include "BoundedSpinBox.h"
#include "SingleYPlot.h"
#include "StrictTest.h"
#include "models/data_models/ReducedCurve.h"
#include "models/data_models/SignalBuffer.h"
#include "presenters/DataPlotPresenter.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/PlotControlWidget.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <map>
#include <utility>

namespace {

using ColumnExtremes = std::map<qsizetype, std::pair<double, double>>;

// The pixel column of x as the axis maps it, the last column taking the right edge.
qsizetype pixelColumn(const QCPAxis &axis, double x)
{
    const QCPRange range = axis.range();
    const int width = axis.axisRect()->width();
    if (x == range.upper)
        return width - 1;
    return static_cast<qsizetype>(std::floor((x - range.lower) / range.size() * width));
}

// Minimum and maximum of every pixel column that points inside the x range fall in.
ColumnExtremes columnExtremes(const QCPAxis &axis, const QList<QPointF> &points)
{
    ColumnExtremes extremes;
    for (const QPointF &point : points) {
        if (!axis.range().contains(point.x()) && point.x() != axis.range().upper)
            continue;
        const qsizetype column = pixelColumn(axis, point.x());
        const auto found = extremes.find(column);
        if (found == extremes.end()) {
            extremes.emplace(column, std::pair(point.y(), point.y()));
            continue;
        }
        found->second.first = std::min(found->second.first, point.y());
        found->second.second = std::max(found->second.second, point.y());
    }
    return extremes;
}

QList<QPointF> curveOf(const QCPGraph &graph)
{
    QList<QPointF> points;
    for (const QCPGraphData &point : *graph.data())
        points << QPointF(point.key, point.value);
    return points;
}

// The same view with all the samples handed to its curve.
struct LiteralPlot
{
    LiteralPlot(const QList<QPointF> &samples, const QSize &size)
    {
        view.resize(size);
        QVector<double> keys;
        QVector<double> values;
        for (const QPointF &sample : samples) {
            keys << sample.x();
            values << sample.y();
        }
        view.data_curve->setData(keys, values, true);
        view.show();
        view.signal_plot->replot();
    }

    DataPlotWidget view;
    const SingleYPlot &plot = *view.signal_plot;
};

} // namespace

class TestReducedCurve : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void looksLikeAllPoints_data();
    void looksLikeAllPoints();
    void zoomedViewIsReducedAfresh();
    void keepsEdgeNeighboursAndEnds();
};

void TestReducedCurve::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestReducedCurve::init()
{
    StrictTest::init();
    QSettings().clear();
}

void TestReducedCurve::looksLikeAllPoints_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("width");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("fewer samples than columns") << 300 << 250 << 900 << 1u;
    QTest::newRow("about two per column") << 2000 << 2000 << 1000 << 2u;
    QTest::newRow("many per column, wrapped") << 50000 << 73000 << 700 << 3u;
    QTest::newRow("very many per column, narrow") << 400000 << 400000 << 320 << 4u;
    QTest::newRow("not a multiple of the block") << 12345 << 30000 << 1500 << 5u;
}

void TestReducedCurve::looksLikeAllPoints()
{
    QFETCH(int, length);
    QFETCH(int, appended);
    QFETCH(int, width);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    PlotControlWidget controls;
    DataPlotWidget view;
    DataPlotPresenter presenter(&controls, &view);
    view.resize(width, 500);
    view.show();
    controls.data_points_box->setValue(length);
    presenter.updateDataLength();

    // A random walk with rare spikes both ways.
    qint64 level = 50'000;
    for (int count = 0; count < appended; ++count) {
        level += random.bounded(-300, 301);
        const qint64 spike = random.bounded(1000) == 0 ? random.bounded(-40'000, 40'001) : 0;
        presenter.updatePlot(level + spike);
    }
    presenter.plotData();

    QList<QPointF> samples;
    const SignalBuffer &data = presenter.signal_data();
    for (qsizetype index = 0; index < data.size(); ++index)
        samples << QPointF(double(index + 1), double(data.at(index)));
    const SingleYPlot &plot = *view.signal_plot;
    const LiteralPlot literal(samples, view.size());
    const QList<QPointF> reduced = curveOf(*view.data_curve);

    QCOMPARE(plot.xAxis->range(), literal.plot.xAxis->range());
    QCOMPARE(plot.yAxis->range(), literal.plot.yAxis->range());
    QCOMPARE(plot.axisRect()->width(), literal.plot.axisRect()->width());
    QVERIFY2(reduced.size() <= 2 * plot.axisRect()->width() + 8,
        qPrintable(QString::number(reduced.size())));
    QCOMPARE(reduced.first(), samples.first());
    QCOMPARE(reduced.last(), samples.last());
    QCOMPARE(columnExtremes(*plot.xAxis, reduced), columnExtremes(*plot.xAxis, samples));
}

void TestReducedCurve::zoomedViewIsReducedAfresh()
{
    PlotControlWidget controls;
    DataPlotWidget view;
    DataPlotPresenter presenter(&controls, &view);
    view.resize(800, 500);
    view.show();
    controls.data_points_box->setValue(100000);
    presenter.updateDataLength();
    QList<QPointF> samples;
    for (int count = 0; count < 100000; ++count) {
        const qint64 value = (count * 7919) % 1009 - (count % 5000 == 0 ? 9000 : 0);
        presenter.updatePlot(value);
        samples << QPointF(double(count + 1), double(value));
    }
    presenter.plotData();
    SingleYPlot &plot = *view.signal_plot;

    // As a wheel zoom would, around the middle of the view.
    const QPoint middle = plot.axisRect()->rect().center();
    QWheelEvent wheel(middle, plot.mapToGlobal(middle), {}, QPoint(0, 600), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    plot.axisRect()->setRangeZoom(Qt::Horizontal);
    QApplication::sendEvent(&plot, &wheel);
    QVERIFY(!plot.isAutoRange(Qt::Horizontal));
    QVERIFY(plot.isAutoRange(Qt::Vertical));
    const QCPRange zoomed = plot.xAxis->range();
    QVERIFY(zoomed.size() < 90000);

    QTRY_VERIFY_WITH_TIMEOUT(!presenter.isRedrawPending()
            && columnExtremes(*plot.xAxis, curveOf(*view.data_curve))
                == columnExtremes(*plot.xAxis, samples),
        5000);
    QCOMPARE(plot.xAxis->range(), zoomed);
    // The y axis still spans all samples, as with every point on the curve.
    QCOMPARE(plot.yAxis->range(), QCPRange(-9000, 1008));
}

void TestReducedCurve::keepsEdgeNeighboursAndEnds()
{
    SignalBuffer data(1000);
    for (qint64 value = 0; value < 1000; ++value)
        data.append(value % 10 == 3 ? -value : value);

    // Zoomed in between 100.5 and 120.5: every sample inside, the two neighbours
    // just outside, the ends and the extremes of the whole buffer.
    const QList<QPointF> points = ReducedCurve::points(data, 100.5, 120.5, 400);

    QList<double> xs;
    for (const QPointF &point : points)
        xs << point.x();
    QList<double> expected { 1, 100 };
    for (int x = 101; x <= 121; ++x)
        expected << x;
    expected << 994 << 1000;
    QCOMPARE(xs, expected);
    for (const QPointF &point : points)
        QCOMPARE(point.y(), double(data.at(qsizetype(point.x()) - 1)));
}

QTEST_MAIN(TestReducedCurve)
#include "tst_reducedcurve.moc"
