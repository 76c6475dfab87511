/*
 * Checks BarUnion against a brute-force pixel mask. Bars are random three-column rectangles from a
 * seeded generator, and maskOf marks every frame pixel that some rectangle covers. The union's
 * rectangles must mark exactly the pixels the bars mark, and must stay inside the frame. covers is
 * checked the other way round: it may claim a one-column stretch only if every pixel of it is
 * covered in the mask, and it must claim stretches outside the frame. A hand-built case pins the
 * exact rectangles made from joined bars.
 */
#include "BarUnion.h"
#include "StrictTest.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

namespace {

// Which pixels of the frame some rectangle covers, row by row.
using Mask = std::vector<std::vector<bool>>;

Mask maskOf(const QRect &frame, const QList<QRect> &rectangles)
{
    // Rows count from the frame's top and columns from its left, so for a frame at (60, 10) pixel
    // (60, 10) lands in mask[0][0].
    Mask mask(size_t(frame.height()), std::vector<bool>(size_t(frame.width()), false));
    for (const QRect &rectangle : rectangles) {
        // Clipping first keeps the indices in range; a rectangle wholly outside gives an empty
        // intersection whose bottom is above its top, so neither loop runs.
        const QRect inside = rectangle.intersected(frame);
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                mask[size_t(y - frame.top())][size_t(x - frame.left())] = true;
        }
    }
    return mask;
}

// Bars as a dense line leaves them: one per column, each a few columns wide, their
// ends scattered, some of them reaching beyond the frame.
QList<QRect> barsOf(const QRect &frame, int spread, QRandomGenerator &random)
{
    QList<QRect> bars;
    // Steps of 1 to 3 columns between centres make the three-wide bars (x - 1 to x + 1) overlap or
    // touch, e.g. centres 10 and 13 give columns 9 to 11 and 12 to 14; starting and ending two
    // columns outside lets bars stick out sideways.
    for (int x = frame.left() - 2; x <= frame.right() + 2; x += 1 + random.bounded(3)) {
        // bounded(spread) gives 0 to spread - 1, so tops run from five rows above the frame to
        // spread - 6 rows below its top; a small spread keeps the ends ragged near the top edge.
        const int top = frame.top() - 5 + random.bounded(spread);
        // Lengths up to height + 9 rows let many bottoms pass the frame's bottom.
        const int bottom = top + random.bounded(frame.height() + 10);
        bars.append(QRect(QPoint(x - 1, top), QPoint(x + 1, bottom)));
    }
    return bars;
}

} // namespace

class TestBarUnion : public StrictTest
{
    Q_OBJECT

private slots:
    void rectanglesCoverExactlyTheBars_data();
    void rectanglesCoverExactlyTheBars();
    void coversOnlyWhatTheBarsCover();
    void joinedBarsMakeWideRectangles();
};

void TestBarUnion::rectanglesCoverExactlyTheBars_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<int>("spread");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("tall bars, ragged ends") << QRect(60, 10, 500, 300) << 20 << 1u;
    QTest::newRow("short bars anywhere") << QRect(0, 0, 300, 200) << 200 << 2u;
    QTest::newRow("frame not at the origin, odd width") << QRect(17, 33, 129, 77) << 90 << 3u;
    QTest::newRow("one column") << QRect(40, 40, 1, 100) << 100 << 4u;
}

void TestBarUnion::rectanglesCoverExactlyTheBars()
{
    QFETCH(QRect, frame);
    QFETCH(int, spread);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const QList<QRect> bars = barsOf(frame, spread, random);

    const QList<QRect> rectangles = BarUnion(frame, bars).rectangles();

    QVERIFY(maskOf(frame, rectangles) == maskOf(frame, bars));
    for (const QRect &rectangle : rectangles)
        QVERIFY(frame.contains(rectangle));
}

void TestBarUnion::coversOnlyWhatTheBarsCover()
{
    const QRect frame(10, 10, 200, 150);
    QRandomGenerator random(5);
    for (int round = 0; round < 20; ++round) {
        const QList<QRect> bars = barsOf(frame, 120, random);
        const BarUnion union_(frame, bars);
        const Mask mask = maskOf(frame, bars);
        for (int query = 0; query < 500; ++query) {
            const int x = frame.left() + random.bounded(frame.width());
            const int top = frame.top() + random.bounded(frame.height());
            // bottom lies between top and the frame's bottom, so every query is a one-column
            // stretch wholly inside the frame.
            const int bottom = top + random.bounded(frame.bottom() - top + 1);
            bool covered = true;
            for (int y = top; y <= bottom; ++y)
                covered = covered && mask[size_t(y - frame.top())][size_t(x - frame.left())];
            // covers may say no to a covered stretch but never yes to one with a gap.
            QVERIFY(covered || !union_.covers(x, top, bottom));
        }
        // Beyond the frame nothing needs cover.
        QVERIFY(union_.covers(frame.left() - 1, frame.top(), frame.bottom()));
        // A stretch wholly above the frame must count as covered, just like the column left of it.
        QVERIFY(union_.covers(frame.left(), frame.top() - 9, frame.top() - 1));
    }
}

void TestBarUnion::joinedBarsMakeWideRectangles()
{
    // A tall bar overlapping two short ones at its top and bottom: the rows it
    // shares with the first as one rectangle across both, then the rest of it, then
    // the second short one.
    const QRect frame(0, 0, 20, 20);
    const QList<QRect> bars { QRect(QPoint(2, 2), QPoint(4, 6)), QRect(QPoint(4, 2), QPoint(6, 17)),
        QRect(QPoint(6, 14), QPoint(8, 17)) };

    const QList<QRect> rectangles = BarUnion(frame, bars).rectangles();

    // Rows 2 to 6 over columns 2 to 6 join the first bar with the tall one's top; the tall bar
    // then goes on alone over rows 7 to 17; the third bar keeps only columns 7 and 8, since column
    // 6 is already taken. The order of the list is compared too.
    const QList<QRect> expected { QRect(QPoint(2, 2), QPoint(6, 6)),
        QRect(QPoint(4, 7), QPoint(6, 17)), QRect(QPoint(7, 14), QPoint(8, 17)) };
    QCOMPARE(rectangles, expected);
    const BarUnion union_(frame, bars);
    QVERIFY(union_.covers(5, 2, 17));
    QVERIFY(union_.covers(8, 14, 17));
    // Column 3 ends at row 6, so row 7 is a gap.
    QVERIFY(!union_.covers(3, 2, 7));
    // Column 8 starts at row 14.
    QVERIFY(!union_.covers(8, 13, 17));
    // Column 9 is inside the frame but outside every bar.
    QVERIFY(!union_.covers(9, 14, 14));
}

QTEST_MAIN(TestBarUnion)
#include "tst_barunion.moc"
