#pragma once

#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <vector>

// The most recent counts of the live plot: a ring of at most capacity() values,
// position 0 the oldest. Appending to a full ring drops the oldest value.
//
// Extremes are kept in levels: per block of FAN_OUT slots, per FAN_OUT blocks, and
// so on until a level has at most FAN_OUT entries; so the whole ring's maximum and
// minimum cost nothing to read, and the extremes of any range cost at most a few
// FAN_OUT steps per level, whatever the capacity. The values live in one array that
// is reallocated in place when the capacity changes, so the ring never holds two
// copies of its values at once.
class SignalBuffer
{
public:
    static constexpr int FAN_OUT_BITS = 5;
    static constexpr qsizetype FAN_OUT = qsizetype(1) << FAN_OUT_BITS;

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
    // The extremes of consecutive ranges: range i runs from starts[i] to
    // starts[i + 1] - 1, the last one to last. The same as extremes() for each, but
    // faster for many ranges over a large ring, as it fetches the memory ahead.
    std::vector<Extremes> extremesOfRanges(
        const std::vector<qsizetype> &starts, qsizetype last) const;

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
        bool holds(qsizetype slot) const { return minimum_at == slot || maximum_at == slot; }
        // Ties move to the later slot: in a ring that is usually the newer value,
        // which is overwritten last, so fewer rescans are needed.
        void include(qint64 value, qsizetype slot)
        {
            const bool empty = isEmpty();
            if (empty || value >= maximum) {
                maximum = value;
                maximum_at = slot;
            }
            if (empty || value <= minimum) {
                minimum = value;
                minimum_at = slot;
            }
        }
        // As include(), for a summary known not to be empty, without a branch:
        // low at lowAt and high at highAt.
        void take(qint64 low, qsizetype lowAt, qint64 high, qsizetype highAt)
        {
            const bool higher = high >= maximum;
            const bool lower = low <= minimum;
            maximum = higher ? high : maximum;
            maximum_at = higher ? highAt : maximum_at;
            minimum = lower ? low : minimum;
            minimum_at = lower ? lowAt : minimum_at;
        }
        void include(const Summary &other)
        {
            if (other.isEmpty())
                return;
            if (isEmpty()) {
                *this = other;
                return;
            }
            if (other.maximum >= maximum) {
                maximum = other.maximum;
                maximum_at = other.maximum_at;
            }
            if (other.minimum <= minimum) {
                minimum = other.minimum;
                minimum_at = other.minimum_at;
            }
        }
    };

    // The values occupy the slots from m_start on, m_size of them, wrapping at the
    // end of the array.
    qsizetype physical(qsizetype position) const
    {
        const qsizetype slot = m_start + position;
        return slot < m_capacity ? slot : slot - m_capacity;
    }
    qsizetype logical(qsizetype slot) const
    {
        return slot >= m_start ? slot - m_start : slot + m_capacity - m_start;
    }
    void allocate(qsizetype capacity);
    // Moves the newest `kept` values so that, in ring order, they fit an array of
    // `capacity` slots; the array must already hold max(capacity, m_capacity) slots.
    void placeWithin(qsizetype kept, qsizetype capacity);
    void write(qsizetype slot, qint64 value);
    // The extremes of the slots begin to end (excluded) that hold values.
    Summary scanUsed(qsizetype begin, qsizetype end) const;
    Summary scanSlots(qsizetype begin, qsizetype end) const;
    // An entry of a level rebuilt from the level below it, or from the slots.
    Summary rebuilt(qsizetype level, qsizetype index) const;
    Summary combined(const std::vector<Summary> &summaries, qsizetype begin, qsizetype end) const;
    // The extremes of slots begin to end (excluded), all in use.
    Summary slotExtremes(qsizetype begin, qsizetype end) const;
    // Asks the processor to fetch what extremes(first, last) will read.
    void prefetch(qsizetype first, qsizetype last) const;
    // Covers slots begin to end (excluded) with as few pieces as the levels allow:
    // climbing from single slots to ever larger entries and back, at each level only
    // the entries up to the next level's boundaries are taken one by one. Calls
    // takeSlots(first, count) for runs of single slots and takeEntries(level, first,
    // count) for runs of entries of a level.
    template <typename Slots, typename Entries>
    void cover(qsizetype begin, qsizetype end, Slots takeSlots, Entries takeEntries) const;
    void rebuildSummaries();
    // Brings every level and the whole ring up to date after slot took value.
    void refresh(qsizetype slot, qint64 value);

    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
    // Slot of the oldest value.
    qsizetype m_start = 0;
    std::unique_ptr<qint64[], FreeDeleter> m_values;
    // m_levels[k][i] covers FAN_OUT^(k + 1) slots from slot i * FAN_OUT^(k + 1) on.
    std::vector<std::vector<Summary>> m_levels;
    Summary m_whole;
};
