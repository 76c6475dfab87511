#pragma once

#include <QList>
#include <QRect>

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
    // Rectangles that together cover exactly the union.
    QList<QRect> rectangles() const;

private:
    // The rows a column of the frame covers: first to last without a gap, unless
    // split, when first to last is the longest of its separate stretches.
    struct Column
    {
        int first = 1;
        int last = 0;
        bool split = false;

        bool isEmpty() const { return first > last; }
    };

    // Stretches of columns from `begin` on that share a band of rows: that band as
    // one rectangle, and what lies above and below it as slabs.
    int appendStretch(int begin, QList<QRect> &found) const;
    // A split column, bar by bar.
    void appendSplit(int column, QList<QRect> &found) const;

    QRect m_frame;
    QList<QRect> m_bars;
    int m_widestBar = 0;
    std::vector<Column> m_columns;
};
