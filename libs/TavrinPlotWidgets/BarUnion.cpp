#include "BarUnion.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <numeric>

namespace {

using Bits = std::vector<quint64>;

constexpr int WORD = 64;

// The first column from `from` on whose bit is `set`, or `end` when there is none.
int nextWith(const Bits &bits, bool set, int from, int end)
{
    if (from >= end)
        return end;
    qsizetype word = from / WORD;
    quint64 pending = (set ? bits[word] : ~bits[word]) & (~quint64(0) << (from % WORD));
    while (pending == 0) {
        if (++word * WORD >= end)
            return end;
        pending = set ? bits[word] : ~bits[word];
    }
    return std::min(end, int(word * WORD) + std::countr_zero(pending));
}

// A stretch of covered columns, first to last, unchanged since row `since`.
struct Run
{
    int first = 0;
    int last = 0;
    int since = 0;
};

std::vector<Run> runsOf(const Bits &covered, int width, int row)
{
    std::vector<Run> runs;
    for (int first = nextWith(covered, true, 0, width); first < width;) {
        const int end = nextWith(covered, false, first, width);
        runs.push_back({ first, end - 1, row });
        first = nextWith(covered, true, end, width);
    }
    return runs;
}

} // namespace

BarUnion::BarUnion(const QRect &frame, const QList<QRect> &bars)
    : m_frame(frame)
    , m_columns(size_t(std::max(0, frame.width())), { 1, 0 })
{
    for (const QRect &bar : bars) {
        const QRect inside = bar.intersected(frame);
        if (inside.isEmpty())
            continue;
        m_bars.append(inside);
        for (int x = inside.left(); x <= inside.right(); ++x) {
            auto &[first, last] = m_columns[size_t(x - frame.left())];
            const bool touching
                = first <= last && inside.top() <= last + 1 && inside.bottom() >= first - 1;
            if (touching) {
                first = std::min(first, inside.top());
                last = std::max(last, inside.bottom());
            } else if (first > last || inside.height() > last - first + 1) {
                // Of two separate stretches only the longer is kept: a column is
                // never said to be covered where it is not.
                first = inside.top();
                last = inside.bottom();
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
    const auto [first, last] = m_columns[size_t(x - m_frame.left())];
    return first <= top && bottom <= last;
}

QList<QRect> BarUnion::rectangles() const
{
    // Sweeps the rows from top to bottom. Bars start and end at some rows; between
    // those the covered columns stay the same, and each stretch of them is one
    // rectangle until a row changes it.
    const int width = m_frame.width();
    const int rows = m_frame.height();
    std::vector<int> offsets(size_t(rows) + 2, 0);
    for (const QRect &bar : m_bars) {
        ++offsets[size_t(bar.top() - m_frame.top()) + 1];
        ++offsets[size_t(bar.bottom() + 1 - m_frame.top()) + 1];
    }
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
    // Per row, the bars that start there (2 * index) or end just above it (2 * index + 1).
    std::vector<qsizetype> events(size_t(offsets.back()));
    std::vector<int> filled(offsets.begin(), offsets.end() - 1);
    for (qsizetype index = 0; index < m_bars.size(); ++index) {
        const QRect &bar = m_bars[index];
        events[size_t(filled[size_t(bar.top() - m_frame.top())]++)] = 2 * index;
        events[size_t(filled[size_t(bar.bottom() + 1 - m_frame.top())]++)] = 2 * index + 1;
    }

    std::vector<int> depth(size_t(width), 0);
    Bits covered(size_t(width + WORD - 1) / WORD, 0);
    std::vector<Run> open;
    QList<QRect> found;
    for (int row = 0; row <= rows; ++row) {
        bool changed = false;
        for (int event = offsets[size_t(row)]; event < offsets[size_t(row) + 1]; ++event) {
            const QRect &bar = m_bars[events[size_t(event)] / 2];
            const bool ends = events[size_t(event)] % 2 == 1;
            for (int x = bar.left() - m_frame.left(); x <= bar.right() - m_frame.left(); ++x) {
                int &count = depth[size_t(x)];
                const quint64 bit = quint64(1) << (x % WORD);
                if (ends && --count == 0) {
                    covered[size_t(x / WORD)] &= ~bit;
                    changed = true;
                } else if (!ends && count++ == 0) {
                    covered[size_t(x / WORD)] |= bit;
                    changed = true;
                }
            }
        }
        if (!changed)
            continue;
        std::vector<Run> next = runsOf(covered, width, row);
        auto candidate = next.begin();
        for (const Run &run : open) {
            while (candidate != next.end() && candidate->first < run.first)
                ++candidate;
            if (candidate != next.end() && candidate->first == run.first
                && candidate->last == run.last) {
                candidate->since = run.since;
                continue;
            }
            found.append(QRect(m_frame.left() + run.first, m_frame.top() + run.since,
                run.last - run.first + 1, row - run.since));
        }
        open = std::move(next);
    }
    return found;
}
