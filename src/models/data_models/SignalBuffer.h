#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

// The most recent counts of the live plot: a ring of at most capacity() values,
// position 0 the oldest. Appending to a full ring drops the oldest value.
//
// Extremes are kept per block of BLOCK values and per group of GROUP blocks, so
// that the whole ring's maximum and minimum cost nothing to read and the extremes
// of any range cost a few hundred steps, whatever the capacity. The values live in
// one array that is reallocated in place when the capacity changes, so the ring
// never holds two copies of its values at once.
class SignalBuffer
{
public:
    static constexpr qsizetype BLOCK = 256;
    static constexpr qsizetype GROUP = 256;

    // The extremes of a range and the positions (0 = oldest) where they occur.
    struct Extremes
    {
        qint64 minimum = 0;
        qint64 maximum = 0;
        qsizetype minimum_at = -1;
        qsizetype maximum_at = -1;
    };

    explicit SignalBuffer(qsizetype capacity);

    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }
    bool isEmpty() const { return m_size == 0; }

    // The value at position, 0 being the oldest; position must be below size().
    qint64 at(qsizetype position) const { return m_values[physical(position)]; }

    void append(qint64 value);
    // Removes every value; the capacity stays.
    void clear();
    // Keeps the newest min(size(), capacity) values in their order.
    void setCapacity(qsizetype capacity);
    // Adds offset to every value.
    void shift(qint64 offset);

    // Both valid only while the ring holds a value.
    qint64 maximum() const { return m_whole.maximum; }
    qint64 minimum() const { return m_whole.minimum; }
    // The extremes of positions first to last, both included; needs
    // 0 <= first <= last < size().
    Extremes extremes(qsizetype first, qsizetype last) const;

private:
    struct FreeDeleter
    {
        void operator()(qint64 *values) const { std::free(values); }
    };

    // Extremes of a stretch of slots; positions are slot indices.
    struct Summary
    {
        qint64 minimum = 0;
        qint64 maximum = 0;
        qsizetype minimum_at = -1;
        qsizetype maximum_at = -1;

        bool isEmpty() const { return minimum_at < 0; }
        void include(const Summary &other);
        void include(qint64 value, qsizetype slot);
    };

    qsizetype physical(qsizetype position) const
    {
        const qsizetype slot = m_start + position;
        return slot < m_capacity ? slot : slot - m_capacity;
    }
    qsizetype logical(qsizetype slot) const
    {
        return slot >= m_start ? slot - m_start : slot + m_capacity - m_start;
    }
    // Slots in use below end: all of them once the ring has wrapped.
    qsizetype usedEnd(qsizetype end) const { return std::min(end, m_size); }

    void allocate(qsizetype capacity);
    void write(qsizetype slot, qint64 value);
    Summary scanSlots(qsizetype begin, qsizetype end) const;
    static Summary combined(const std::vector<Summary> &summaries, qsizetype begin, qsizetype end);
    // The extremes of slots begin to end (excluded), all in use.
    Summary slotExtremes(qsizetype begin, qsizetype end) const;
    void rebuildSummaries();
    // Brings the block, its group and the whole ring up to date after slot took value.
    void refresh(qsizetype slot, qint64 value);

    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
    // Slot of the oldest value.
    qsizetype m_start = 0;
    std::unique_ptr<qint64[], FreeDeleter> m_values;
    std::vector<Summary> m_blocks;
    std::vector<Summary> m_groups;
    Summary m_whole;
};
