/*
 * Tests DataPlotWidget: the state it is constructed in, how it passes the plot's coordinate signal
 * on as cursor_signal, what mouse moves over the axis and over the surrounding margin report, how
 * setPlotColours styles the axes, border, background, curve and crosshair, and that the crosshair
 * lines leave the axis ranges alone. ShownPlot gives each test a shown and replotted view holding
 * four points, so the axis rectangle has real geometry. Its inView maps plot positions into the
 * view's coordinates, because the mouse events are sent to the view. cleanup resets the
 * application-wide style sheet and palette, which the themes in setPlotColours change.
 */
#include "InfiniteLine.h"
#include "SingleYPlot.h"
#include "StrictTest.h"
#include "Themes.h"
#include "views/console_views/DataPlotWidget.h"

#include <QApplication>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// A shown plot view with a short curve, laid out and drawn once.
struct ShownPlot
{
    // Later tests rely on the axis ranges after this replot being exactly the data's extent: x
    // from 1 to 4 and y from 10 to 40.
    ShownPlot()
    {
        view.data_curve->setData({ 1, 2, 3, 4 }, { 40, 10, 30, 20 });
        view.resize(640, 420);
        view.show();
        view.signal_plot->replot();
    }

    QPoint inView(const QPoint &plotPosition) const
    {
        // Positions from axisRect() are in signal_plot's coordinates, while QTest events go to the
        // view; mapTo adds the plot's offset inside the view's layout.
        return view.signal_plot->mapTo(&view, plotPosition);
    }

    DataPlotWidget view;
};

} // namespace

class TestDataPlotWidget : public StrictTest
{
    Q_OBJECT

private slots:
    void cleanup();
    void constructedAsCountsPlot();
    void cursorSignalRepeatsCoordSignal();
    void mouseOverLeftAxisReportsLeftOfView();
    void mouseOverGroupBoxMarginReportsNothing();
    void setPlotColours_data();
    void setPlotColours();
    void crosshairNeverWidensView();
};

void TestDataPlotWidget::cleanup()
{
    // Both resets are needed after every test, because applyTheme in setPlotColours works on the
    // whole application.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QPalette());
}

void TestDataPlotWidget::constructedAsCountsPlot()
{
    const DataPlotWidget view;

    QCOMPARE(view.title(), QString());
    QCOMPARE(view.metaObject()->className(), "DataPlotWidget");
    QCOMPARE(view.signal_plot->yAxis->label(), QStringLiteral("Counts"));
    QCOMPARE(view.signal_plot->xAxis->label(), QString());
    QVERIFY(view.signal_plot->isMenuEnabled());
    QCOMPARE(view.data_curve->pen(), QPen(QColor(QStringLiteral("#418FDE")), 3));
    QCOMPARE(view.data_curve->lineStyle(), QCPGraph::lsLine);
    QCOMPARE(view.data_curve->scatterStyle().shape(), QCPScatterStyle::ssNone);
    QCOMPARE(view.h_line->orientation(), Qt::Horizontal);
    QCOMPARE(view.v_line->orientation(), Qt::Vertical);
    QCOMPARE(view.h_line->pos(), 0.0);
    QCOMPARE(view.v_line->pos(), 0.0);
    const auto *layout = qobject_cast<QGridLayout *>(view.layout());
    QVERIFY(layout);
    QCOMPARE(layout->itemAtPosition(0, 0)->widget(), view.signal_plot);
}

void TestDataPlotWidget::cursorSignalRepeatsCoordSignal()
{
    DataPlotWidget view;
    QSignalSpy spy(&view, &DataPlotWidget::cursor_signal);

    // The plot's signal is emitted directly, without any mouse event, so only the forwarding is
    // tested; the point must arrive unchanged.
    emit view.signal_plot->coord_signal(QPointF(2.25, -7.5));

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toPointF(), QPointF(2.25, -7.5));
}

void TestDataPlotWidget::mouseOverLeftAxisReportsLeftOfView()
{
    ShownPlot shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    QSignalSpy spy(&shown.view, &DataPlotWidget::cursor_signal);
    const QRect dataRect = shown.view.signal_plot->axisRect()->rect();

    // Twenty-five pixels left of the data rectangle, at its vertical centre, lies over the left
    // axis, so the reported x must fall below the range while y stays inside it.
    QTest::mouseMove(
        &shown.view, shown.inView(QPoint(dataRect.left() - 25, dataRect.center().y())));

    // The report may come only after events are processed, so the count is polled for up to 5000
    // ms.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    const QPointF reported = spy.at(0).at(0).toPointF();
    QVERIFY(reported.x() < shown.view.signal_plot->xAxis->range().lower);
    QVERIFY(shown.view.signal_plot->yAxis->range().contains(reported.y()));
}

void TestDataPlotWidget::mouseOverGroupBoxMarginReportsNothing()
{
    ShownPlot shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    QSignalSpy spy(&shown.view, &DataPlotWidget::cursor_signal);
    const QRect plotArea = shown.view.signal_plot->geometry();
    // At least three pixels must separate the view's edge from the plot, so that two pixels left
    // of the plot is still inside the view.
    QVERIFY(plotArea.left() > 2);

    // This position is in the view's own coordinates, since it lies outside signal_plot.
    QTest::mouseMove(&shown.view, QPoint(plotArea.left() - 2, plotArea.center().y()));
    // Then into the plot: the first report that arrives must be that one.
    const QPoint inside = shown.view.signal_plot->axisRect()->rect().center();
    QTest::mouseMove(&shown.view, shown.inView(inside));

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    // Had the margin move emitted anything, the first recorded x would not be the coordinate of
    // the inside point.
    QCOMPARE(
        spy.at(0).at(0).toPointF().x(), shown.view.signal_plot->xAxis->pixelToCoord(inside.x()));
}

void TestDataPlotWidget::setPlotColours_data()
{
    using ThemeFunction = std::function<void(QApplication &)>;
    // Each row pairs a theme function with the theme name given to setPlotColours and the
    // foreground and background colours it should produce.
    QTest::addColumn<ThemeFunction>("applyTheme");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");

    QTest::newRow("dark") << ThemeFunction(apply_dark_theme) << "dark" << QColor(255, 255, 255)
                          << QColor(0x2A, 0x2B, 0x2D);
    QTest::newRow("light") << ThemeFunction(apply_light_theme) << "light"
                           << QColor(0x15, 0x16, 0x17) << QColor(0xF5, 0xF6, 0xFB);
}

void TestDataPlotWidget::setPlotColours()
{
    using ThemeFunction = std::function<void(QApplication &)>;
    QFETCH(ThemeFunction, applyTheme);
    QFETCH(QString, theme);
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    // The theme is applied before the view is built.
    applyTheme(*qApp);
    ShownPlot shown;
    const QColor line(0x12, 0x34, 0x56);
    const QColor cross(0xAB, 0xCD, 0xEF);

    // The curve colour comes first and the crosshair colour second, both passed as colour names.
    shown.view.setPlotColours(theme, { line.name(), cross.name() });
    SingleYPlot &plot = *shown.view.signal_plot;

    // The secondary axes must be styled the same as the primary ones.
    for (QCPAxis *axis : { plot.yAxis, plot.yAxis2, plot.xAxis2, plot.xAxis }) {
        QCOMPARE(axis->basePen().color(), foreground);
        QCOMPARE(axis->basePen().width(), 1);
        QCOMPARE(axis->tickPen().color(), foreground);
        QCOMPARE(axis->tickLabelColor(), foreground);
        QCOMPARE(axis->labelColor(), foreground);
    }
    QCOMPARE(plot.viewBorder(), QPen(foreground, 2));
    QCOMPARE(plot.backgroundColour(), background);
    QCOMPARE(shown.view.data_curve->pen(), QPen(line, 3));
    QCOMPARE(shown.view.h_line->pen(), QPen(cross, 1));
    QCOMPARE(shown.view.v_line->pen(), QPen(cross, 1));
    // Only rgb() is compared, so the grid pen's alpha does not affect the result.
    QCOMPARE(plot.xAxis->grid()->pen().color().rgb(), foreground.rgb());

    plot.replot();
    const QImage image = plot.grab().toImage();
    // Pixel (1,1) lies outside the data rectangle, so it must show the background.
    QCOMPARE(image.pixelColor(1, 1), background);
    // The border is two pixels wide, centred on the data rectangle's edge.
    const QRect dataRect = plot.axisRect()->rect();
    const int y = dataRect.center().y() + 7;
    QCOMPARE(image.pixelColor(dataRect.left() - 1, y), foreground);
    QCOMPARE(image.pixelColor(dataRect.left(), y), foreground);
    // Three pixels left of the edge lies beyond the two-pixel border, so it shows the background.
    QCOMPARE(image.pixelColor(dataRect.left() - 3, y), background);
}

void TestDataPlotWidget::crosshairNeverWidensView()
{
    ShownPlot shown;
    SingleYPlot &plot = *shown.view.signal_plot;
    const QCPRange x = plot.xAxis->range();
    const QCPRange y = plot.yAxis->range();

    // Both lines are placed far outside the data; if they took part in scaling, the ranges would
    // grow.
    shown.view.v_line->setPos(-1e12);
    shown.view.h_line->setPos(5e15);
    plot.replot();

    // The captured ranges are first checked against the data's extent, so the comparisons after
    // the replot show that nothing changed.
    QCOMPARE(x, QCPRange(1, 4));
    QCOMPARE(y, QCPRange(10, 40));
    QCOMPARE(plot.xAxis->range(), x);
    QCOMPARE(plot.yAxis->range(), y);
}

QTEST_MAIN(TestDataPlotWidget)
#include "tst_dataplotwidget.moc"
