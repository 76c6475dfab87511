/*
 * Checks DenseLineGraph against QCustomPlot's own QCPGraph by comparing pixels. drawn builds the
 * same plot in three ways: a plain QCPGraph, a DenseLineGraph drawn by replot alone, and a
 * DenseLineGraph asked to renderAhead before the final replot. It grabs the screen image of each,
 * and the tests require zero differing pixels. Data comes from valuesOf in four seeded shapes on
 * keys 1 to count, and OpenGraph exposes QCPGraph's getLines so that pixelLine can be compared
 * with it bit for bit. The tests expect the painted-ahead line to be used for the opaque solid
 * pens of drawsAsGraph, but not for the set-ups of otherSetUpsDrawAsGraph or after any change;
 * either way the picture must match.
 */
#include "DenseLineGraph.h"
#include "StrictTest.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Setup = std::function<void(QCPGraph &)>;

// Plain is a bare QCPGraph, Dense a DenseLineGraph drawn by replot alone, and Ahead a
// DenseLineGraph that paints ahead before the final replot.
enum class Drawing { Plain, Dense, Ahead };

struct Drawn
{
    QImage image;
    // Whether the line went to the screen as painted ahead.
    bool ahead = false;
};

// What changes between painting ahead and the replot that follows.
using Change = std::function<void(QCustomPlot &, QCPGraph &)>;

// A shown plot with one graph of the given kind through the points, axes fitted to
// them (or x set to `keys` when that is valid), drawn as the screen gets it. Painted
// ahead, the line is painted, the change made, and the plot replotted; the other
// kinds are replotted after the change.
Drawn drawn(Drawing drawing, const QVector<double> &keys, const QVector<double> &values,
    const QSize &size, const QCPRange &keyRange, const Setup &setup, const Change &change = {})
{
    QCustomPlot plot;
    plot.resize(size);
    // Every kind gets the same hints and switches before setup runs, so setup alone can turn
    // antialiasing or sampling back on, and all three drawings then get it alike.
    plot.setPlottingHint(QCP::phFastPolylines, true);
    QCPGraph *graph = drawing == Drawing::Plain ? new QCPGraph(plot.xAxis, plot.yAxis)
                                                : new DenseLineGraph(plot.xAxis, plot.yAxis);
    graph->setAntialiased(false);
    graph->setAdaptiveSampling(false);
    setup(*graph);
    // The true flag tells QCPGraph the keys are already sorted, which keysOf guarantees.
    graph->setData(keys, values, true);
    plot.rescaleAxes();
    // A range of size 0, as in the rows' fitted QCPRange(0, 0) or a default-constructed one, keeps
    // the axis rescaleAxes fitted.
    if (keyRange.size() > 0)
        plot.xAxis->setRange(keyRange);
    plot.show();
    // The plot is shown and replotted once before any painting ahead, so painting ahead starts
    // from a laid-out plot.
    plot.replot();
    // Only the Ahead kind is cast; for Plain and Dense, dense stays null and painted stays false.
    auto *dense = drawing == Drawing::Ahead ? static_cast<DenseLineGraph *>(graph) : nullptr;
    // painted is true only when renderAhead accepts the job and rendering ends within qWaitFor's
    // default timeout; the && skips the wait when renderAhead returns false.
    const bool painted = dense && dense->renderAhead()
        && QTest::qWaitFor([dense] { return !dense->isRendering(); });
    if (change)
        change(plot, *graph);
    plot.replot();
    // ahead reports whether the final replot used the painted-ahead line, as drewAhead says; dense
    // is never null when painted is true.
    return { plot.grab().toImage(), painted && dense->drewAhead() };
}

// Both images must be at least as large as first; callers compare sizes beforehand where they
// could differ.
qsizetype differingPixels(const QImage &first, const QImage &second)
{
    qsizetype count = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x)
            count += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
    }
    return count;
}

enum class Shape { Noise, Walk, Steps, Spikes };

QVector<double> valuesOf(Shape shape, int count, QRandomGenerator &random)
{
    QVector<double> values;
    double level = 0;
    for (int index = 0; index < count; ++index) {
        // Noise draws each value from 0 to 99999; Walk adds a step of -300 to 300 to a running
        // level; Spikes is 50000 about once in a thousand points and 0 to 19 otherwise.
        switch (shape) {
        case Shape::Noise:
            values << random.bounded(100000);
            break;
        case Shape::Walk:
            level += random.bounded(-300, 301);
            values << level;
            break;
        case Shape::Steps:
            // Runs of equal values, some of them rounding to a single pixel.
            values << ((index / 37) % 2 == 0 ? 1000 : 0) + random.bounded(3);
            break;
        case Shape::Spikes:
            values << (random.bounded(1000) == 0 ? 50000 : random.bounded(20));
            break;
        }
    }
    return values;
}

QVector<double> keysOf(int count)
{
    QVector<double> keys;
    for (int index = 0; index < count; ++index)
        keys << index + 1;
    return keys;
}

// Shows the line as QCPGraph itself puts it together.
class OpenGraph : public DenseLineGraph
{
public:
    using DenseLineGraph::DenseLineGraph;

    QVector<QPointF> graphLine() const
    {
        QVector<QPointF> line;
        // Covers every point; getLines then trims to the visible key range and maps to pixels, as
        // the graph does when it draws.
        getLines(&line, QCPDataRange(0, dataCount()));
        return line;
    }
};

// Point for point and bit for bit: QPointF's own comparison allows a little.
bool isSameLine(const QVector<QPointF> &first, const QVector<QPointF> &second)
{
    return std::equal(first.begin(), first.end(), second.begin(), second.end(),
        [](const QPointF &one, const QPointF &other) {
            return one.x() == other.x() && one.y() == other.y();
        });
}

} // namespace

// Registered so that Shape and the std::function set-ups and changes can fill QTest data columns.
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Change)

class TestDenseLineGraph : public StrictTest
{
    Q_OBJECT

private slots:
    void pixelLineIsTheGraphsLine_data();
    void pixelLineIsTheGraphsLine();
    void drawsAsGraph_data();
    void drawsAsGraph();
    void otherSetUpsDrawAsGraph_data();
    void otherSetUpsDrawAsGraph();
    void changedAfterPaintingAheadIsDrawnAnew_data();
    void changedAfterPaintingAheadIsDrawnAnew();
};

void TestDenseLineGraph::pixelLineIsTheGraphsLine_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QCPRange>("key_range");
    QTest::addColumn<QCPRange>("value_range");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("sampled");

    // Size 0 means the axes keep the ranges rescaleAxes fitted; only ranges of positive size are
    // applied.
    const QCPRange fitted(0, 0);
    QTest::newRow("fitted") << Shape::Noise << QSize(700, 400) << fitted << fitted << false
                            << false;
    QTest::newRow("keys cut on both sides, between samples")
        << Shape::Walk << QSize(613, 377) << QCPRange(1234.56, 3456.78) << fitted << false << false;
    QTest::newRow("values beyond the view")
        << Shape::Spikes << QSize(500, 250) << fitted << QCPRange(-3.3, 17.9) << false << false;
    // Every key lies right of this view, so pixelLine may come back empty.
    QTest::newRow("view left of every key")
        << Shape::Steps << QSize(300, 200) << QCPRange(-500, -100) << fitted << false << false;
    QTest::newRow("reversed, as QCPGraph maps it")
        << Shape::Walk << QSize(400, 300) << fitted << fitted << true << false;
    QTest::newRow("adaptive sampling, as QCPGraph samples it")
        << Shape::Noise << QSize(700, 400) << fitted << fitted << false << true;
}

void TestDenseLineGraph::pixelLineIsTheGraphsLine()
{
    QFETCH(Shape, shape);
    QFETCH(QSize, size);
    QFETCH(QCPRange, key_range);
    QFETCH(QCPRange, value_range);
    QFETCH(bool, reversed);
    QFETCH(bool, sampled);
    QCustomPlot plot;
    plot.resize(size);
    auto *graph = new OpenGraph(plot.xAxis, plot.yAxis);
    graph->setAdaptiveSampling(sampled);
    QRandomGenerator random(7);
    constexpr int count = 5000;
    graph->setData(keysOf(count), valuesOf(shape, count, random), true);
    plot.rescaleAxes();
    if (key_range.size() > 0)
        plot.xAxis->setRange(key_range);
    if (value_range.size() > 0)
        plot.yAxis->setRange(value_range);
    // Reversal applies to both axes at once; with fitted ranges it checks that pixelLine maps
    // through reversed axes as QCPGraph does.
    plot.xAxis->setRangeReversed(reversed);
    plot.yAxis->setRangeReversed(reversed);
    plot.show();
    plot.replot();

    const QVector<QPointF> line = graph->pixelLine();
    // An empty line is accepted only where the view ends left of the first key, 1.
    QVERIFY(!line.isEmpty() || key_range.upper < 1);
    QVERIFY(isSameLine(line, graph->graphLine()));
}

void TestDenseLineGraph::drawsAsGraph_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("pen_width");
    QTest::addColumn<QCPRange>("key_range");

    const QCPRange fitted(0, 0);
    QTest::newRow("noise, 30 per column")
        << Shape::Noise << 18000 << QSize(700, 400) << 3 << fitted;
    QTest::newRow("noise, fewer points than columns")
        << Shape::Noise << 300 << QSize(900, 300) << 3 << fitted;
    QTest::newRow("walk, zoomed in between samples")
        << Shape::Walk << 20000 << QSize(600, 450) << 3 << QCPRange(6000.37, 6900.11);
    QTest::newRow("walk, zoomed past the last sample")
        << Shape::Walk << 5000 << QSize(500, 300) << 4 << QCPRange(4000.5, 5600);
    QTest::newRow("steps with flat runs, pen 2")
        << Shape::Steps << 12000 << QSize(800, 350) << 2 << fitted;
    QTest::newRow("steps with flat runs, pen 5")
        << Shape::Steps << 4000 << QSize(640, 420) << 5 << fitted;
    QTest::newRow("rare spikes") << Shape::Spikes << 15000 << QSize(500, 250) << 3 << fitted;
    QTest::newRow("rare spikes, pen 4, narrow")
        << Shape::Spikes << 9000 << QSize(230, 500) << 4 << fitted;
}

void TestDenseLineGraph::drawsAsGraph()
{
    QFETCH(Shape, shape);
    QFETCH(int, count);
    QFETCH(QSize, size);
    QFETCH(int, pen_width);
    QFETCH(QCPRange, key_range);
    // Seeding with count fixes each row's data and makes it differ between rows.
    QRandomGenerator random { quint32(count) };
    const QVector<double> values = valuesOf(shape, count, random);
    // An opaque solid pen with no other change is the set-up for which painting ahead is expected
    // to take effect.
    const Setup setup
        = [pen_width](QCPGraph &graph) { graph.setPen(QPen(QColor(0x41, 0x8F, 0xDE), pen_width)); };

    const QImage plain = drawn(Drawing::Plain, keysOf(count), values, size, key_range, setup).image;
    const QImage dense = drawn(Drawing::Dense, keysOf(count), values, size, key_range, setup).image;
    const Drawn ahead = drawn(Drawing::Ahead, keysOf(count), values, size, key_range, setup);

    QCOMPARE(dense.size(), plain.size());
    QCOMPARE(differingPixels(dense, plain), 0);
    // Here the painted-ahead line must actually reach the screen, not merely give the same
    // picture.
    QVERIFY(ahead.ahead);
    QCOMPARE(differingPixels(ahead.image, plain), 0);
    // The line is there at all: many pixels of its colour.
    QVERIFY(
        differingPixels(dense, drawn(Drawing::Dense, {}, {}, size, key_range, setup).image) > 1000);
}

void TestDenseLineGraph::otherSetUpsDrawAsGraph_data()
{
    QTest::addColumn<Setup>("setup");

    // Each set-up below departs in one way from the plain opaque solid pen.
    QTest::newRow("antialiased") << Setup([](QCPGraph &graph) {
        graph.setPen(QPen(Qt::darkGreen, 3));
        graph.setAntialiased(true);
    });
    QTest::newRow("see-through pen")
        << Setup([](QCPGraph &graph) { graph.setPen(QPen(QColor(0, 0, 255, 120), 3)); });
    QTest::newRow("dashed pen") << Setup(
        [](QCPGraph &graph) { graph.setPen(QPen(Qt::red, 3, Qt::DashLine)); });
    QTest::newRow("round caps") << Setup(
        [](QCPGraph &graph) { graph.setPen(QPen(Qt::red, 3, Qt::SolidLine, Qt::RoundCap)); });
    QTest::newRow("one pixel pen")
        << Setup([](QCPGraph &graph) { graph.setPen(QPen(Qt::red, 1)); });
    QTest::newRow("fill") << Setup([](QCPGraph &graph) {
        graph.setPen(QPen(Qt::red, 3));
        graph.setBrush(QColor(0, 200, 0, 80));
    });
    QTest::newRow("scatters") << Setup([](QCPGraph &graph) {
        graph.setPen(QPen(Qt::red, 3));
        graph.setScatterStyle(QCPScatterStyle::ssCircle);
    });
    QTest::newRow("adaptive sampling") << Setup([](QCPGraph &graph) {
        graph.setPen(QPen(Qt::red, 3));
        graph.setAdaptiveSampling(true);
    });
}

void TestDenseLineGraph::otherSetUpsDrawAsGraph()
{
    QFETCH(Setup, setup);
    QRandomGenerator random(7);
    const QVector<double> values = valuesOf(Shape::Walk, 3000, random);

    const QImage plain
        = drawn(Drawing::Plain, keysOf(3000), values, QSize(400, 300), {}, setup).image;
    const QImage dense
        = drawn(Drawing::Dense, keysOf(3000), values, QSize(400, 300), {}, setup).image;
    const Drawn ahead = drawn(Drawing::Ahead, keysOf(3000), values, QSize(400, 300), {}, setup);

    QCOMPARE(differingPixels(dense, plain), 0);
    // None of these set-ups may use the painted-ahead line, yet the picture must still match the
    // plain graph.
    QVERIFY(!ahead.ahead);
    QCOMPARE(differingPixels(ahead.image, plain), 0);
}

void TestDenseLineGraph::changedAfterPaintingAheadIsDrawnAnew_data()
{
    QTest::addColumn<Change>("change");

    QTest::newRow("a count changed") << Change(
        [](QCustomPlot &, QCPGraph &graph) { (graph.data()->begin() + 1500)->value += 4000; });
    // A move of 0.01 keys is a tiny fraction of a pixel when 3000 keys share about 400 pixels.
    QTest::newRow("the view moved by a fraction of a pixel")
        << Change([](QCustomPlot &plot, QCPGraph &) { plot.xAxis->moveRange(0.01); });
    QTest::newRow("another colour")
        << Change([](QCustomPlot &, QCPGraph &graph) { graph.setPen(QPen(Qt::red, 3)); });
    QTest::newRow("the plot resized")
        << Change([](QCustomPlot &plot, QCPGraph &) { plot.resize(plot.size() + QSize(7, 3)); });
}

void TestDenseLineGraph::changedAfterPaintingAheadIsDrawnAnew()
{
    QFETCH(Change, change);
    QRandomGenerator random(11);
    const QVector<double> values = valuesOf(Shape::Walk, 3000, random);
    const Setup setup = [](QCPGraph &graph) { graph.setPen(QPen(QColor(0x41, 0x8F, 0xDE), 3)); };

    const Drawn plain
        = drawn(Drawing::Plain, keysOf(3000), values, QSize(420, 280), {}, setup, change);
    const Drawn ahead
        = drawn(Drawing::Ahead, keysOf(3000), values, QSize(420, 280), {}, setup, change);

    // Whatever changed after painting ahead, the replot must not use the earlier line.
    QVERIFY(!ahead.ahead);
    QCOMPARE(ahead.image.size(), plain.image.size());
    QCOMPARE(differingPixels(ahead.image, plain.image), 0);
}

QTEST_MAIN(TestDenseLineGraph)
#include "tst_denselinegraph.moc"
