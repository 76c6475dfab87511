#include "MarkerLine.h"
#include "StrictTest.h"

#include <qcustomplot.h>

#include <QTest>

#include <memory>

class TestMarkerLine : public StrictTest
{
    Q_OBJECT

private slots:
    void goingTakesItsItemsOffThePlot();
    void outlivingItsPlotLeavesItAlone();
};

void TestMarkerLine::goingTakesItsItemsOffThePlot()
{
    QCustomPlot plot;
    {
        const MarkerLine marker(&plot, QStringLiteral("1"));
        QCOMPARE(plot.itemCount(), 2);
    }
    QCOMPARE(plot.itemCount(), 0);
}

// A window that closes may delete its plot before whatever keeps the markers; the
// plot took the items with it, and the marker must not reach for them.
void TestMarkerLine::outlivingItsPlotLeavesItAlone()
{
    auto plot = std::make_unique<QCustomPlot>();
    auto marker = std::make_unique<MarkerLine>(plot.get(), QStringLiteral("1"));
    const QPointer<QCPItemStraightLine> line = marker->line();
    const QPointer<QCPItemText> text = marker->text();
    plot.reset();
    QVERIFY(line.isNull() && text.isNull());
    // Its end must leave the gone plot alone.
    marker.reset();
}

QTEST_MAIN(TestMarkerLine)
#include "tst_markerline.moc"
