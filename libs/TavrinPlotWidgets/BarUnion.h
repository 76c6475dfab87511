#pragma once

#include <QList>
#include <QRect>

#include <utility>
#include <vector>

// The union of upright pixel rectangles ("bars") within a frame: which rows of each
// pixel column it covers, and the same pixels as a few wide rectangles, so that a
// painter fills them in far fewer and longer spans than bar by bar. Pixels outside
// the frame do not count.
class BarUnion
{
public:
    // Bars must come ordered by their left edge.
    BarUnion(const QRect &frame, const QList<QRect> &bars);

    // Whether the union covers every pixel of column x from row top to row bottom;
    // the parts outside the frame need no cover.
    bool covers(int x, int top, int bottom) const;
    // Rectangles that together cover exactly the union, each row of them as wide as
    // the union allows.
    QList<QRect> rectangles() const;

private:
    QRect m_frame;
    QList<QRect> m_bars;
    // Per column of the frame, rows first to last covered without a gap (first >
    // last where none is known).
    std::vector<std::pair<int, int>> m_columns;
};
