/*
 * Tests SingleYPlot's look, axis ranging, mouse handling, menu and painting on a shown plot with a
 * small fixed graph. PlotFixture creates the plot, adds one graph of three points and replots, so
 * the ranges and the axis rect are laid out before a test acts. Tests then send wheel, mouse,
 * context-menu and leave events or call mouseMoved directly. They read axis ranges, auto-range
 * flags, spied signals and grabbed images. The painting tests compare against QCustomPlot's own
 * composition, reached through SelfComposedPlot, and check theme and background colours pixel by
 * pixel.
 */
#include "InfiniteLine.h"
#include "SingleYPlot.h"
#include "StrictTest.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A shown plot with one graph through (1, 10), (2, 30), (3, 20).
struct PlotFixture
{
    // Default options leave the menu off, as labelsFontsAndFrame checks.
    explicit PlotFixture(const SingleYPlotOptions &options = {})
        : plot(std::make_unique<SingleYPlot>(options))
    {
        graph = plot->addGraph();
        graph->setData({ 1, 2, 3 }, { 10, 30, 20 });
        plot->resize(600, 400);
        plot->show();
        // Replotting after show lays out the axis rect, so centre and pixelToCoord refer to real
        // positions.
        plot->replot();
    }

    // Centre of the data area in widget pixels, where wheel and drag events land.
    QPoint centre() const { return plot->axisRect()->rect().center(); }

    std::unique_ptr<SingleYPlot> plot;
    QCPGraph *graph = nullptr;
};

SingleYPlotOptions withMenu()
{
    SingleYPlotOptions options;
    options.enable_menu = true;
    return options;
}

QStringList actionTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << action->text();
    return texts;
}

// path joins menu texts with '/': "X Axis/Auto-range" finds "X Axis" in the top menu, then
// "Auto-range" in its submenu; a missing step gives null.
QAction *findAction(const QMenu &menu, const QString &path)
{
    const QStringList names = path.split(QLatin1Char('/'));
    const QMenu *current = &menu;
    for (const QString &name : names) {
        const QList<QAction *> actions = current->actions();
        const auto found = std::find_if(actions.begin(), actions.end(),
            [&name](const QAction *action) { return action->text() == name; });
        if (found == actions.end())
            return nullptr;
        if (name == names.last())
            return *found;
        current = (*found)->menu();
    }
    return nullptr;
}

void sendWheel(QWidget &widget, const QPoint &position, int delta)
{
    // The vertical angle delta is in eighths of a degree, so 120 is one wheel notch.
    QWheelEvent event(position, widget.mapToGlobal(position), {}, QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent straight to the widget, the event is handled before sendEvent returns, with no window
    // system involved.
    QApplication::sendEvent(&widget, &event);
}

void sendMouseMove(QWidget &widget, const QPoint &position)
{
    // A move with no button held, as when the pointer only hovers.
    QMouseEvent event(QEvent::MouseMove, position, widget.mapToGlobal(position), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A theme whose colours no default shares.
constexpr QColor THEME_FOREGROUND(0xF0, 0x20, 0x10);
constexpr QColor THEME_BACKGROUND(0x10, 0x30, 0x50);

// The plot as QCustomPlot composes it by itself: a transparent first buffer, blended
// over the background that every paint fills first.
class SelfComposedPlot : public SingleYPlot
{
public:
    // Before the first replot, which then makes a buffer of QCustomPlot's own.
    void dropBottomBuffer() { mPaintBuffers.clear(); }
};

int channelDistance(QRgb first, QRgb second)
{
    // Largest difference over red, green and blue; alpha is ignored, so 0 means the same RGB.
    return std::max({ std::abs(qRed(first) - qRed(second)),
        std::abs(qGreen(first) - qGreen(second)), std::abs(qBlue(first) - qBlue(second)) });
}

} // namespace

class TestSingleYPlot : public StrictTest
{
    Q_OBJECT

private slots:
    void labelsFontsAndFrame();
    void labelWithoutUnitOrLabel_data();
    void labelWithoutUnitOrLabel();
    void gridIsFaintAndKeepsItsOpacity();
    void horizontalTickLabelsNeverRunTogether_data();
    void horizontalTickLabelsNeverRunTogether();
    void ticksFitAgainWhenThePlotNarrows();
    void autoRangeFitsDataAndIgnoresLines();
    void wheelTurnsAutoRangeOffForZoomedAxes_data();
    void wheelTurnsAutoRangeOffForZoomedAxes();
    void dragPansAndTurnsAutoRangeOff();
    void selectingDragReportsItsStretchAndKeepsTheView_data();
    void selectingDragReportsItsStretchAndKeepsTheView();
    void viewAllRestoresAutoRange();
    void menuOffersViewControlsOnly();
    void menuIsShownOnlyWhenEnabled();
    void rectangleZoomMode();
    void mouseMapsWholePlotArea();
    void mouseOutsidePlotAreaReportsNothing();
    void mouseBurstIsRateLimited();
    void leavingDropsThePositionStillWaiting();
    void updateThemeColoursFrameAndBackground();
    void opaquePictureIsWhatThePlotComposes();
    void translucentBackgroundLetsTheParentShowThrough();
    void bufferedLayerIsDrawnOverTheRest();

private:
    // Neighbouring tick labels of the bottom axis leave room between them.
    static void verifyHorizontalLabelsApart(const QCustomPlot &plot);
};

void TestSingleYPlot::labelsFontsAndFrame()
{
    SingleYPlotOptions options;
    options.x_label = QStringLiteral("Time");
    options.x_unit = QStringLiteral("s");
    options.y_label = QStringLiteral("Counts");
    options.label_font_size = 16;
    options.tick_font_size = 9;
    PlotFixture fixture(options);
    const SingleYPlot &plot = *fixture.plot;

    // Label and unit join as "label (unit)".
    QCOMPARE(plot.xAxis->label(), QStringLiteral("Time (s)"));
    QCOMPARE(plot.yAxis->label(), QStringLiteral("Counts"));
    for (QCPAxis *axis : { plot.xAxis, plot.yAxis }) {
        QCOMPARE(axis->labelFont().family(), QStringLiteral("Open Sans"));
        QCOMPARE(axis->labelFont().pointSize(), 16);
        QCOMPARE(axis->tickLabelFont().family(), QStringLiteral("Open Sans"));
        QCOMPARE(axis->tickLabelFont().pointSize(), 9);
        QCOMPARE(axis->tickLabelPadding(), 5);
        QVERIFY(axis->tickLabels());
    }
    // The top and right axes draw the frame: visible, but with no tick labels.
    for (QCPAxis *axis : { plot.xAxis2, plot.yAxis2 }) {
        QVERIFY(axis->visible());
        QVERIFY(!axis->tickLabels());
    }
    for (QCPAxis *axis : { plot.xAxis, plot.yAxis, plot.xAxis2, plot.yAxis2 }) {
        QCOMPARE(axis->basePen().width(), 2);
        QCOMPARE(axis->basePen().color(), QColor(Qt::black));
    }
    // viewBorder is the frame's pen, as wide as the axis base pens.
    QCOMPARE(plot.viewBorder().width(), 2);
    QVERIFY(!plot.isMenuEnabled());
    // The frame axes follow the labelled ones.
    QCOMPARE(plot.xAxis2->range(), plot.xAxis->range());
    QCOMPARE(plot.yAxis2->range(), plot.yAxis->range());
}

void TestSingleYPlot::labelWithoutUnitOrLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("shown");

    // With neither set the label is empty, and a unit alone still gets its parentheses.
    QTest::newRow("neither") << QString() << QString() << QString();
    QTest::newRow("label only") << QStringLiteral("Counts") << QString()
                                << QStringLiteral("Counts");
    QTest::newRow("unit only") << QString() << QStringLiteral("Hz") << QStringLiteral("(Hz)");
}

void TestSingleYPlot::labelWithoutUnitOrLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, unit);
    QFETCH(QString, shown);

    SingleYPlotOptions options;
    options.y_label = label;
    options.y_unit = unit;
    const SingleYPlot plot(options);

    QCOMPARE(plot.yAxis->label(), shown);
}

void TestSingleYPlot::gridIsFaintAndKeepsItsOpacity()
{
    SingleYPlot plot;
    // The grid takes the axis pen's colour at reduced opacity.
    plot.setAxisPen(QPen(QColor(200, 100, 50), 1));

    QVERIFY(plot.isGridVisible());
    plot.setGridVisible(false);
    QVERIFY(!plot.isGridVisible());
    QVERIFY(!plot.xAxis->grid()->visible());
    QVERIFY(!plot.yAxis->grid()->visible());
    // Shown again after hiding, the grid must come back with the same faint colour.
    plot.setGridVisible(true);

    for (QCPAxis *axis : { plot.xAxis, plot.yAxis }) {
        QVERIFY(axis->grid()->visible());
        const QColor colour = axis->grid()->pen().color();
        QCOMPARE(colour.rgb(), QColor(200, 100, 50).rgb());
        // qRound(0.2 * 255) is 51.
        QCOMPARE(colour.alpha(), qRound(0.2 * 255));
    }
}

void TestSingleYPlot::verifyHorizontalLabelsApart(const QCustomPlot &plot)
{
    const QCPAxis *axis = plot.xAxis;
    const QList<double> ticks = axis->tickVector();
    const QList<QString> labels = axis->tickVectorLabels();
    const QFontMetrics metrics(axis->tickLabelFont());
    QVERIFY(!ticks.isEmpty());
    for (qsizetype index = 1; index < ticks.size(); ++index) {
        // On an unreversed x axis, ascending ticks give a positive pixel distance.
        const double apart
            = axis->coordToPixel(ticks[index]) - axis->coordToPixel(ticks[index - 1]);
        // Labels are centred on their ticks, so neighbours touch when the ticks are half of both
        // widths apart: labels 90 and 110 px wide need more than 100 px.
        const double needed = (metrics.horizontalAdvance(labels[index - 1])
                                  + metrics.horizontalAdvance(labels[index]))
            / 2.0;
        QVERIFY2(apart > needed,
            qPrintable(QStringLiteral("%1 and %2 are %3 px apart")
                           .arg(labels[index - 1], labels[index])
                           .arg(apart)));
    }
}

void TestSingleYPlot::horizontalTickLabelsNeverRunTogether_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("upper");
    QTest::newRow("narrow, 5 digits") << 300 << 75000.0;
    QTest::newRow("narrow, 7 digits") << 300 << 9999999.0;
    QTest::newRow("very narrow") << 120 << 75000.0;
    QTest::newRow("wide, 7 digits") << 1200 << 9999999.0;
}

void TestSingleYPlot::horizontalTickLabelsNeverRunTogether()
{
    QFETCH(int, width);
    QFETCH(double, upper);
    PlotFixture fixture;
    // Data from 1 to upper sets how many digits the x labels need.
    fixture.graph->setData({ 1, upper }, { 10, 20 });
    fixture.plot->resize(width, 300);
    fixture.plot->replot();

    verifyHorizontalLabelsApart(*fixture.plot);
    const QList<double> ticks = fixture.plot->xAxis->tickVector();
    // Where there is room, the ticks QCustomPlot itself would place.
    if (width >= 1000) {
        QCustomPlot plain;
        plain.addGraph()->setData({ 1, upper }, { 10, 20 });
        // Only the x axis is rescaled, since only x ticks are compared.
        plain.xAxis->rescale();
        plain.resize(fixture.plot->size());
        plain.replot();
        QCOMPARE(ticks, plain.xAxis->tickVector());
    }
}

void TestSingleYPlot::ticksFitAgainWhenThePlotNarrows()
{
    PlotFixture fixture;
    fixture.graph->setData({ 1, 9999999 }, { 10, 20 });
    fixture.plot->resize(1200, 300);
    fixture.plot->replot();
    const qsizetype wideTicks = fixture.plot->xAxis->tickVector().size();

    // The same range on a narrower plot needs fewer labels.
    fixture.plot->resize(300, 300);
    fixture.plot->replot();
    fixture.plot->replot();

    verifyHorizontalLabelsApart(*fixture.plot);
    // The same range over 300 px instead of 1200 must get fewer ticks.
    QVERIFY(fixture.plot->xAxis->tickVector().size() < wideTicks);
}

void TestSingleYPlot::autoRangeFitsDataAndIgnoresLines()
{
    PlotFixture fixture;
    // The plot owns its items.
    auto *horizontal = new InfiniteLine(fixture.plot.get(), Qt::Horizontal);
    auto *vertical = new InfiniteLine(fixture.plot.get(), Qt::Vertical);
    // Lines far beyond the data must not widen the auto range and must keep their own positions.
    horizontal->setPos(1e9);
    vertical->setPos(-1e9);

    fixture.plot->replot();

    // Ranges fit the data points exactly, 1 to 3 and 10 to 30, with no margin.
    QCOMPARE(fixture.plot->xAxis->range(), QCPRange(1, 3));
    QCOMPARE(fixture.plot->yAxis->range(), QCPRange(10, 30));
    QCOMPARE(horizontal->point1->coords().y(), 1e9);
    QCOMPARE(vertical->point2->coords().x(), -1e9);
}

void TestSingleYPlot::wheelTurnsAutoRangeOffForZoomedAxes_data()
{
    QTest::addColumn<Qt::Orientations>("zoomed");

    QTest::newRow("x only") << Qt::Orientations(Qt::Horizontal);
    QTest::newRow("y only") << Qt::Orientations(Qt::Vertical);
    QTest::newRow("both") << (Qt::Horizontal | Qt::Vertical);
}

void TestSingleYPlot::wheelTurnsAutoRangeOffForZoomedAxes()
{
    QFETCH(Qt::Orientations, zoomed);
    PlotFixture fixture;
    SingleYPlot &plot = *fixture.plot;
    // The wheel zooms only the listed orientations, so only those should leave auto range.
    plot.axisRect()->setRangeZoom(zoomed);

    sendWheel(plot, fixture.centre(), 120);
    const QCPRange xZoomed = plot.xAxis->range();
    const QCPRange yZoomed = plot.yAxis->range();
    // New data far wider than before shows which axes still follow the data after the replot.
    fixture.graph->setData({ 0, 100 }, { -500, 500 });
    plot.replot();

    const bool xOff = zoomed.testFlag(Qt::Horizontal);
    const bool yOff = zoomed.testFlag(Qt::Vertical);
    QCOMPARE(plot.isAutoRange(Qt::Horizontal), !xOff);
    QCOMPARE(plot.isAutoRange(Qt::Vertical), !yOff);
    QCOMPARE(plot.xAxis->range(), xOff ? xZoomed : QCPRange(0, 100));
    QCOMPARE(plot.yAxis->range(), yOff ? yZoomed : QCPRange(-500, 500));
    // One notch must shrink a zoomed axis below its fitted size: 2 for x (1 to 3), 20 for y (10 to
    // 30).
    QVERIFY(xZoomed.size() < 2.0 || !xOff);
    QVERIFY(yZoomed.size() < 20.0 || !yOff);
}

void TestSingleYPlot::dragPansAndTurnsAutoRangeOff()
{
    PlotFixture fixture;
    SingleYPlot &plot = *fixture.plot;
    const QCPRange before = plot.xAxis->range();

    const QCPRange yBefore = plot.yAxis->range();

    // Dragging right and down moves the data with the pointer, so the view shifts to lower x and
    // higher y, widget y growing downward.
    QTest::mousePress(&plot, Qt::LeftButton, {}, fixture.centre());
    QTest::mouseMove(&plot, fixture.centre() + QPoint(60, 40));
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, fixture.centre() + QPoint(60, 40));

    QVERIFY(plot.xAxis->range().lower < before.lower);
    QVERIFY(plot.yAxis->range().lower > yBefore.lower);
    QVERIFY(!plot.isAutoRange(Qt::Horizontal));
    QVERIFY(!plot.isAutoRange(Qt::Vertical));
    const QCPRange panned = plot.xAxis->range();
    // Once panned, an axis keeps its range when the data changes.
    fixture.graph->setData({ 0, 100 }, { 0, 1 });
    plot.replot();
    QCOMPARE(plot.xAxis->range(), panned);
}

void TestSingleYPlot::selectingDragReportsItsStretchAndKeepsTheView_data()
{
    QTest::addColumn<bool>("selecting");
    QTest::addColumn<bool>("shift");

    // Both kinds of selecting drag must behave alike: shift held with stretch selecting off, or a
    // plain drag with it on.
    QTest::newRow("shift-drag") << false << true;
    QTest::newRow("selecting, plain drag") << true << false;
}

void TestSingleYPlot::selectingDragReportsItsStretchAndKeepsTheView()
{
    QFETCH(bool, selecting);
    QFETCH(bool, shift);
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    PlotFixture fixture;
    SingleYPlot &plot = *fixture.plot;
    plot.setSelectingStretches(selecting);
    const QCPRange xBefore = plot.xAxis->range();
    const QCPRange yBefore = plot.yAxis->range();
    QSignalSpy dragged(&plot, &SingleYPlot::stretchDragged);
    QSignalSpy selected(&plot, &SingleYPlot::stretchSelected);
    const QPoint start = fixture.centre() + QPoint(40, 0);
    // The drag runs right to left, so from is greater than to, and the signals must carry the ends
    // in drag order, unsorted.
    const QPoint end = fixture.centre() - QPoint(90, 30);

    QTest::mousePress(&plot, Qt::LeftButton, modifiers, start);
    QTest::mouseMove(&plot, end);
    QTest::mouseRelease(&plot, Qt::LeftButton, modifiers, end);

    const double from = plot.xAxis->pixelToCoord(start.x());
    const double to = plot.xAxis->pixelToCoord(end.x());
    QCOMPARE(dragged.count(), 1);
    QCOMPARE(dragged.at(0).at(0).toDouble(), from);
    QCOMPARE(dragged.at(0).at(1).toDouble(), to);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toDouble(), from);
    QCOMPARE(selected.at(0).at(1).toDouble(), to);
    // A selecting drag does not pan: ranges and auto range stay as they were.
    QCOMPARE(plot.xAxis->range(), xBefore);
    QCOMPARE(plot.yAxis->range(), yBefore);
    QVERIFY(plot.isAutoRange(Qt::Horizontal));
    QVERIFY(plot.isAutoRange(Qt::Vertical));
}

void TestSingleYPlot::viewAllRestoresAutoRange()
{
    PlotFixture fixture(withMenu());
    SingleYPlot &plot = *fixture.plot;
    // Zooming out by two notches turns auto range off.
    sendWheel(plot, fixture.centre(), -240);
    QVERIFY(!plot.isAutoRange(Qt::Horizontal));

    QAction *xAuto = findAction(*plot.viewMenu(), QStringLiteral("X Axis/Auto-range"));
    QVERIFY(xAuto);
    QVERIFY(!xAuto->isChecked());
    // Checking X Axis/Auto-range restores x alone; View All then restores both axes and their
    // check boxes.
    xAuto->trigger();
    QVERIFY(plot.isAutoRange(Qt::Horizontal));
    QVERIFY(!plot.isAutoRange(Qt::Vertical));

    findAction(*plot.viewMenu(), QStringLiteral("View All"))->trigger();
    QVERIFY(plot.isAutoRange(Qt::Vertical));
    QVERIFY(findAction(*plot.viewMenu(), QStringLiteral("Y Axis/Auto-range"))->isChecked());
    plot.replot();
    // With auto range back, the replot fits the data again.
    QCOMPARE(plot.xAxis->range(), QCPRange(1, 3));
    QCOMPARE(plot.yAxis->range(), QCPRange(10, 30));
}

void TestSingleYPlot::menuOffersViewControlsOnly()
{
    const SingleYPlot plot(withMenu());

    // Top-level entries in order; nothing beyond view controls is offered.
    QCOMPARE(actionTexts(*plot.viewMenu()),
        QStringList({ QStringLiteral("View All"), QStringLiteral("X Axis"),
            QStringLiteral("Y Axis"), QStringLiteral("Mouse Mode") }));
    QCOMPARE(actionTexts(*findAction(*plot.viewMenu(), QStringLiteral("Mouse Mode"))->menu()),
        QStringList({ QStringLiteral("Pan"), QStringLiteral("Rectangle Zoom") }));
}

void TestSingleYPlot::menuIsShownOnlyWhenEnabled()
{
    PlotFixture fixture(withMenu());
    SingleYPlot &plot = *fixture.plot;
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, fixture.centre(), plot.mapToGlobal(fixture.centre()));

    // QTest fails a test whose ignored message is never printed, so this expects the warning to
    // appear while the menu is shown.
    QTest::ignoreMessage(QtWarningMsg, "This plugin does not support grabbing the keyboard");
    QApplication::sendEvent(&plot, &event);
    QTRY_VERIFY(plot.viewMenu()->isVisible());
    plot.viewMenu()->close();

    plot.setMenuEnabled(false);
    QApplication::sendEvent(&plot, &event);
    // The short wait gives a popup time to appear before checking that it did not.
    QTest::qWait(50);
    QVERIFY(!plot.viewMenu()->isVisible());
}

void TestSingleYPlot::rectangleZoomMode()
{
    PlotFixture fixture(withMenu());
    SingleYPlot &plot = *fixture.plot;
    // In this mode a drag draws a zoom rectangle instead of panning.
    findAction(*plot.viewMenu(), QStringLiteral("Mouse Mode/Rectangle Zoom"))->trigger();
    QCOMPARE(plot.mouseMode(), SingleYPlot::MouseMode::RectangleZoom);
    const QPoint from = fixture.centre() - QPoint(50, 50);
    const QPoint to = fixture.centre() + QPoint(50, 50);

    QTest::mousePress(&plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(&plot, to);
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, to);

    // A 100 by 100 px rectangle, on an x axis spanning 1 to 3 over a few hundred pixels, zooms x
    // below 2.
    QVERIFY(plot.xAxis->range().size() < 2.0);
    QVERIFY(!plot.isAutoRange(Qt::Horizontal));
    QVERIFY(!plot.isAutoRange(Qt::Vertical));
    findAction(*plot.viewMenu(), QStringLiteral("Mouse Mode/Pan"))->trigger();
    // Back in Pan mode there is no selection rectangle, and dragging pans again.
    QCOMPARE(plot.selectionRectMode(), QCP::srmNone);
    QVERIFY(plot.interactions().testFlag(QCP::iRangeDrag));
}

void TestSingleYPlot::mouseMapsWholePlotArea()
{
    PlotFixture fixture;
    SingleYPlot &plot = *fixture.plot;
    QSignalSpy spy(&plot, &SingleYPlot::coord_signal);
    const QRect view = plot.axisRect()->rect();

    // Over the data, the left axis's tick labels, and the axis label at the very edge.
    plot.mouseMoved(QPointF(view.center()) + QPointF(0.7, 0.9));
    // 20 px left of the axis rect lies over the tick labels, and x = 1 is at the widget's edge;
    // both still report, with x below the range.
    plot.mouseMoved(QPointF(view.left() - 20, view.center().y()));
    plot.mouseMoved(QPointF(1, view.center().y()));

    // Direct mouseMoved calls each report at once; only mouse move events are held back, as
    // mouseBurstIsRateLimited shows.
    QCOMPARE(spy.count(), 3);
    const QPointF inside = spy.at(0).at(0).toPointF();
    QCOMPARE(inside.x(), plot.xAxis->pixelToCoord(view.center().x()));
    QCOMPARE(inside.y(), plot.yAxis->pixelToCoord(view.center().y()));
    QVERIFY(plot.xAxis->range().contains(inside.x()));
    for (int report : { 1, 2 })
        QVERIFY(spy.at(report).at(0).toPointF().x() < plot.xAxis->range().lower);
}

void TestSingleYPlot::mouseOutsidePlotAreaReportsNothing()
{
    PlotFixture fixture;
    QSignalSpy spy(fixture.plot.get(), &SingleYPlot::coord_signal);

    // Points off the widget, left of it or below its bottom, report nothing.
    fixture.plot->mouseMoved(QPointF(-3, 100));
    fixture.plot->mouseMoved(QPointF(100, fixture.plot->height() + 2));

    QCOMPARE(spy.count(), 0);
}

void TestSingleYPlot::mouseBurstIsRateLimited()
{
    PlotFixture fixture;
    SingleYPlot &plot = *fixture.plot;
    QSignalSpy spy(&plot, &SingleYPlot::coord_signal);
    const QPoint first = fixture.centre();
    const QPoint last = first + QPoint(40, 30);

    // 41 moves from offset (0, 0) to (40, 30); step * 30 / 40 is integer division and ends exactly
    // at last.
    for (int step = 0; step <= 40; ++step)
        sendMouseMove(plot, first + QPoint(step, step * 30 / 40));

    // Only the first move reports at once; the last follows after the interval, and the ones
    // between are dropped.
    QCOMPARE(spy.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toPointF().x(), plot.xAxis->pixelToCoord(first.x()));
    QCOMPARE(spy.at(1).at(0).toPointF().x(), plot.xAxis->pixelToCoord(last.x()));
    QCOMPARE(spy.at(1).at(0).toPointF().y(), plot.yAxis->pixelToCoord(last.y()));
}

// A position held back by the rate limit would report the pointer after it left.
void TestSingleYPlot::leavingDropsThePositionStillWaiting()
{
    PlotFixture fixture;
    SingleYPlot &plot = *fixture.plot;
    QSignalSpy coords(&plot, &SingleYPlot::coord_signal);
    QSignalSpy left(&plot, &SingleYPlot::pointerLeft);

    sendMouseMove(plot, fixture.centre());
    // This second move falls within the interval and is held back.
    sendMouseMove(plot, fixture.centre() + QPoint(20, 10));
    QCOMPARE(coords.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&plot, &leave);

    // Leaving reports pointerLeft once, and the held-back position must not follow even after 200
    // ms.
    QCOMPARE(left.count(), 1);
    QTest::qWait(200);
    QCOMPARE(coords.count(), 1);
}

void TestSingleYPlot::updateThemeColoursFrameAndBackground()
{
    PlotFixture fixture;
    SingleYPlot &plot = *fixture.plot;

    plot.updateTheme(THEME_FOREGROUND, THEME_BACKGROUND);
    plot.replot();

    for (QCPAxis *axis : { plot.xAxis, plot.yAxis, plot.xAxis2, plot.yAxis2 }) {
        // All four axes, the frame ones included, take the foreground as a 2 px base pen.
        QCOMPARE(axis->basePen(), QPen(THEME_FOREGROUND, 2));
        QCOMPARE(axis->tickPen().color(), THEME_FOREGROUND);
        QCOMPARE(axis->tickLabelColor(), THEME_FOREGROUND);
    }
    QCOMPARE(plot.viewBorder(), QPen(THEME_FOREGROUND, 2));
    QCOMPARE(plot.backgroundColour(), THEME_BACKGROUND);
    const QImage image = plot.grab().toImage();
    // (2, 2) is a widget corner outside the axis rect, so it shows the background.
    QCOMPARE(image.pixelColor(2, 2), THEME_BACKGROUND);
    const QRect view = plot.axisRect()->rect();
    // The pixel on the axis rect's left edge at mid-height lies on the axis line.
    QCOMPARE(image.pixelColor(view.left(), view.center().y()), THEME_FOREGROUND);
}

void TestSingleYPlot::opaquePictureIsWhatThePlotComposes()
{
    // Drawn onto the opaque background directly, a translucent pixel (the grid, the
    // edges of text) may round one step apart from one blended over it later.
    const auto picture = [](SingleYPlot &plot) {
        plot.addGraph()->setData({ 1, 2, 3, 4 }, { 10, 30, 20, 25 });
        plot.setGridVisible(true);
        plot.updateTheme(QColor(0xDD, 0xDD, 0xDE), QColor(0x20, 0x22, 0x25));
        plot.resize(600, 400);
        plot.show();
        plot.replot();
        // Compared as opaque RGB, so alpha plays no part.
        return plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    SingleYPlot plot;
    SelfComposedPlot reference;
    reference.dropBottomBuffer();

    const QImage shown = picture(plot);
    const QImage composed = picture(reference);
    QCOMPARE(shown.size(), composed.size());
    int largest = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            largest = std::max(largest, channelDistance(shown.pixel(x, y), composed.pixel(x, y)));
    }
    // At most one step in any channel, the rounding described above.
    QVERIFY2(largest <= 1, qPrintable(QStringLiteral("a channel differs by %1").arg(largest)));
}

void TestSingleYPlot::translucentBackgroundLetsTheParentShowThrough()
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 200));
    parent.setPalette(palette);
    auto *plot = new SingleYPlot({}, &parent);
    plot->resize(400, 300);
    parent.resize(400, 300);
    parent.show();
    const QColor translucent(200, 0, 0, 128);
    // A translucent background is blended over the parent's blue instead of hiding it.
    plot->setBackgroundColour(translucent);
    plot->replot();

    // The expected colour comes from the same blend, done by QPainter in a one-pixel image, so its
    // rounding is QPainter's.
    QImage expected(1, 1, QImage::Format_RGB32);
    expected.fill(QColor(0, 0, 200));
    QPainter(&expected).fillRect(expected.rect(), translucent);
    QCOMPARE(parent.grab().toImage().pixelColor(2, 2), expected.pixelColor(0, 0));

    // An opaque colour set afterwards must cover the parent fully, with nothing left of the
    // earlier blend.
    plot->setBackgroundColour(QColor(0, 200, 0));
    plot->replot();
    QCOMPARE(parent.grab().toImage().pixelColor(2, 2), QColor(0, 200, 0));
}

void TestSingleYPlot::bufferedLayerIsDrawnOverTheRest()
{
    PlotFixture fixture;
    SingleYPlot &plot = *fixture.plot;
    plot.updateTheme(THEME_FOREGROUND, THEME_BACKGROUND);
    QCPLayer *overlay = plot.layer(QStringLiteral("overlay"));
    // A buffered layer is painted into a buffer of its own, and what it holds must still reach the
    // screen over the other layers.
    overlay->setMode(QCPLayer::lmBuffered);
    auto *patch = new QCPItemRect(&plot);
    patch->setLayer(overlay);
    // Absolute positions put the patch at pixels (10, 10) to (30, 30), over the corner background
    // outside the axis rect, hence no clipping to it.
    patch->topLeft->setType(QCPItemPosition::ptAbsolute);
    patch->bottomRight->setType(QCPItemPosition::ptAbsolute);
    patch->topLeft->setCoords(10, 10);
    patch->bottomRight->setCoords(30, 30);
    patch->setClipToAxisRect(false);
    patch->setPen(Qt::NoPen);
    patch->setBrush(QColor(0, 255, 0));
    plot.replot();

    const QImage image = plot.grab().toImage();
    // The patch shows at its middle, while the background and the axis line elsewhere keep their
    // theme colours.
    QCOMPARE(image.pixelColor(20, 20), QColor(0, 255, 0));
    QCOMPARE(image.pixelColor(2, 2), THEME_BACKGROUND);
    const QRect view = plot.axisRect()->rect();
    QCOMPARE(image.pixelColor(view.left(), view.center().y()), THEME_FOREGROUND);
}

QTEST_MAIN(TestSingleYPlot)
#include "tst_singleyplot.moc"
