/*
 * Clips each bar to the frame and keeps, per frame column, the covered rows, merging bars that
 * overlap or touch and flagging columns left with a gap. covers() reads that record alone;
 * rectangles() walks the columns, turning each run of unsplit columns into a shared band plus
 * slabs above and below, and each split column into one-pixel strips of the stored bars.
 */
#include "BarUnion.h"

#include <algorithm>

namespace {

// Columns from `left` on, column i heights[i] rows tall, standing on the row next
// to `base` and growing away from it (upwards for a step of -1, downwards for +1),
// as horizontal slabs: each as wide as the columns that reach its rows.
void appendSlabs(
    const std::vector<int> &heights, int left, int base, int step, QList<QRect> &found)
{
    struct Level
    {
        int start = 0;
        int height = 0;
    };
    std::vector<Level> levels;
    const int count = int(heights.size());
    // The pass runs one step past the end with height 0, which pops every level still open so that
    // no slab is left out.
    for (int index = 0; index <= count; ++index) {
        const int height = index < count ? heights[size_t(index)] : 0;
        int start = index;
        // A lower column closes each taller level: its rows, from just past the next lower height
        // up to its own, span its start to the previous column. Example, heights 2, 1, 2 above
        // base B: row B-2 at the first and third columns, then row B-1 across all three.
        while (!levels.empty() && levels.back().height > height) {
            const Level top = levels.back();
            levels.pop_back();
            const int lower = std::max(height, levels.empty() ? 0 : levels.back().height);
            const int nearRow = base + step * (lower + 1);
            const int farRow = base + step * top.height;
            found.append(QRect(QPoint(left + top.start, std::min(nearRow, farRow)),
                QPoint(left + index - 1, std::max(nearRow, farRow))));
            start = top.start;
        }
        // An equal height extends the level on top; a zero height opens none.
        if (height > 0 && (levels.empty() || levels.back().height < height))
            levels.push_back({ start, height });
    }
}

} // namespace

BarUnion::BarUnion(const QRect &frame, const QList<QRect> &bars)
    : m_frame(frame)
    , m_columns(size_t(std::max(0, frame.width())))
{
    for (const QRect &bar : bars) {
        // Clipping keeps every column index below in range, and keeps the order by left edge since
        // it only raises lefts to the frame's.
        const QRect inside = bar.intersected(frame);
        if (inside.isEmpty())
            continue;
        m_bars.append(inside);
        m_widestBar = std::max(m_widestBar, inside.width());
        for (int x = inside.left(); x <= inside.right(); ++x) {
            Column &column = m_columns[size_t(x - frame.left())];
            if (column.isEmpty()) {
                column.first = inside.top();
                column.last = inside.bottom();
            } else if (inside.top() <= column.last + 1 && inside.bottom() >= column.first - 1) {
                column.first = std::min(column.first, inside.top());
                column.last = std::max(column.last, inside.bottom());
            } else {
                // Of two separate stretches only the longer is kept: a column is
                // never said to be covered where it is not.
                column.split = true;
                if (inside.height() > column.last - column.first + 1) {
                    column.first = inside.top();
                    column.last = inside.bottom();
                }
            }
        }
    }
}

bool BarUnion::covers(int x, int top, int bottom) const
{
    top = std::max(top, m_frame.top());
    bottom = std::min(bottom, m_frame.bottom());
    if (x < m_frame.left() || x > m_frame.right() || top > bottom)
        return true;
    const Column &column = m_columns[size_t(x - m_frame.left())];
    // An empty column (first 1, last 0) fails this for any nonempty range.
    return column.first <= top && bottom <= column.last;
}

QList<QRect> BarUnion::rectangles() const
{
    QList<QRect> found;
    const int width = int(m_columns.size());
    for (int column = 0; column < width;) {
        if (m_columns[size_t(column)].isEmpty()) {
            ++column;
        } else if (m_columns[size_t(column)].split) {
            appendSplit(column, found);
            ++column;
        } else {
            column = appendStretch(column, found);
        }
    }
    return found;
}

int BarUnion::appendStretch(int begin, QList<QRect> &found) const
{
    int bandFirst = m_columns[size_t(begin)].first;
    int bandLast = m_columns[size_t(begin)].last;
    int end = begin + 1;
    for (; end < int(m_columns.size()); ++end) {
        const Column &column = m_columns[size_t(end)];
        // The band narrows to the rows all columns so far share; the run stops at the first column
        // that is empty, split, or shares none.
        const int first = std::max(bandFirst, column.first);
        const int last = std::min(bandLast, column.last);
        if (column.isEmpty() || column.split || first > last)
            break;
        bandFirst = first;
        bandLast = last;
    }
    const int left = m_frame.left() + begin;
    found.append(QRect(QPoint(left, bandFirst), QPoint(m_frame.left() + end - 1, bandLast)));
    // How far each column reaches beyond the band upwards and downwards; never negative, as the
    // band lies within every column.
    std::vector<int> above;
    std::vector<int> below;
    above.reserve(size_t(end - begin));
    below.reserve(size_t(end - begin));
    for (int column = begin; column < end; ++column) {
        above.push_back(bandFirst - m_columns[size_t(column)].first);
        below.push_back(m_columns[size_t(column)].last - bandLast);
    }
    appendSlabs(above, left, bandFirst, -1, found);
    appendSlabs(below, left, bandLast, 1, found);
    return end;
}

void BarUnion::appendSplit(int column, QList<QRect> &found) const
{
    const int x = m_frame.left() + column;
    // Bars are ordered by their left edge; those that reach x start at most the
    // widest bar's width before it.
    const auto after = std::upper_bound(m_bars.begin(), m_bars.end(), x,
        [](int value, const QRect &bar) { return value < bar.left(); });
    for (auto bar = after; bar != m_bars.begin();) {
        --bar;
        // A bar starting at or before x minus the widest width ends before x, and every earlier
        // bar starts no later, so the walk can stop here.
        if (bar->left() <= x - m_widestBar)
            break;
        if (bar->right() >= x)
            found.append(QRect(x, bar->top(), 1, bar->height()));
    }
}
