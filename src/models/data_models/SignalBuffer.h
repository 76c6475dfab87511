#pragma once

#include "FreeDeleter.h"
#include "PackedCounts.h"
#include "statistics/StretchStatistics.h"

#include <QVarLengthArray>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

// The most recent readings of the live plot: a ring of at most capacity() counts,
// each with the time it arrived, position 0 the oldest. Appending to a full ring
// drops the oldest reading.
//
// Counts are kept in three bytes each, a block of them above a base of its own.
// Times are milliseconds on the buffer's own clock, which starts at 0 with the
// first reading after the buffer was made or cleared and is kept through changes
// of length, zeroing and wrapping.
//
// Summaries are kept in levels: per block of FAN_OUT slots, per FAN_OUT blocks, and
// so on until a level has at most FAN_OUT entries. Each entry holds its minimum and
// maximum, where they lie, and the exact sum and sum of squares of its counts; so
// the whole ring's extremes cost nothing to read, and the extremes and statistics
// of any stretch take a few FAN_OUT steps per level, whatever its length.
//
// Memory: about 5 bytes per slot with every summary and time included.
class SignalBuffer
{
public:
    static constexpr int FAN_OUT_BITS = 5;
    static constexpr qsizetype FAN_OUT = qsizetype(1) << FAN_OUT_BITS;
    // Counts lie within -VALUE_LIMIT to VALUE_LIMIT: four times the detector's
    // largest count, so that zeroing stays well inside, and small enough for the
    // block sums to stay exact in their widths.
    static constexpr qint64 VALUE_LIMIT = (qint64(1) << 26) - 1;

    // The extremes of a range and the positions (0 = oldest) where they occur; where
    // a value repeats, its earliest position.
    struct Extremes
    {
        qint64 minimum = 0;
        qint64 maximum = 0;
        qsizetype minimum_at = -1;
        qsizetype maximum_at = -1;
    };

    enum class Append {
        Kept,
        // Refused: the count lies beyond VALUE_LIMIT.
        ValueOutOfRange,
        // Refused: the time is earlier than the newest reading's.
        TimeOutOfOrder,
    };

    explicit SignalBuffer(qsizetype capacity);
    // A copy of every reading, time and summary, for a view that must keep them.
    SignalBuffer(const SignalBuffer &other);
    SignalBuffer &operator=(const SignalBuffer &) = delete;

    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }
    bool isEmpty() const { return m_size == 0; }

    // The count at position, 0 being the oldest; position must be below size().
    qint64 at(qsizetype position) const { return m_counts.at(physical(position)); }
    // The arrival time of the reading at position, in milliseconds since the first
    // reading after the buffer was made or cleared; position must be below size().
    // Takes at most a block's worth of steps.
    qint64 timeAt(qsizetype position) const { return stampAt(position).time; }
    // How many readings have left the front of the ring since it was made or cleared:
    // the sequence number of the reading at position 0, counting from 0. A reading
    // keeps its sequence number while it stays.
    qint64 firstSequence() const { return m_first; }
    // The first position whose time is at least `time`, or size() when every
    // reading is earlier: a binary search over the times, which never decrease.
    qsizetype positionOfTime(qint64 time) const;
    // The counts and times of `count` readings from position `first` on, into arrays of
    // that many: one pass, a few nanoseconds a reading.
    void copyReadings(qsizetype first, qsizetype count, qint32 *counts, qint64 *times) const;

    // Adds a reading that arrived at `arrival` milliseconds on the caller's
    // monotonic clock; the first reading into an empty buffer sets the buffer's
    // clock to 0 at that moment. A refused reading changes nothing.
    [[nodiscard]] Append append(qint64 value, qint64 arrival);
    // Removes every reading and restarts the clock; the capacity stays.
    void clear();
    // Keeps the newest min(size(), capacity) readings in their order, times included.
    void setCapacity(qsizetype capacity);
    // Adds offset to every count. Refused, changing nothing, when a count would
    // leave the range of VALUE_LIMIT.
    [[nodiscard]] bool shift(qint64 offset);

    // Both valid only while the ring holds a reading.
    qint64 maximum() const { return m_maximum; }
    qint64 minimum() const { return m_minimum; }
    // The extremes of positions first to last, both included; needs
    // 0 <= first <= last < size().
    Extremes extremes(qsizetype first, qsizetype last) const;
    // The extremes of consecutive ranges: range i runs from starts[i] to
    // starts[i + 1] - 1, the last one to last. The same as extremes() for each, but
    // faster for many ranges over a large ring, as it fetches the memory ahead.
    std::vector<Extremes> extremesOfRanges(
        const std::vector<qsizetype> &starts, qsizetype last) const;
    // Count, exact sums, extremes and first and last time of positions first to
    // last, both included; needs 0 <= first <= last < size().
    StretchStatistics statistics(qsizetype first, qsizetype last) const;

private:
    // Times are kept as the change of the step between readings in one byte each;
    // what does not fit is kept aside. A block of TIME_BLOCK slots keeps the time
    // of its first slot, so that any time is a short walk away.
    static constexpr qsizetype TIME_BLOCK = 64;
    static constexpr qint8 ESCAPED = std::numeric_limits<qint8>::min();
    // Steps are predicted from the previous one, capped here: a long gap predicts
    // nothing about the next.
    static constexpr qint64 PREDICTOR_LIMIT = 0xFFFF;
    static constexpr qint32 NO_MINIMUM = std::numeric_limits<qint32>::max();
    static constexpr qint32 NO_MAXIMUM = std::numeric_limits<qint32>::min();

    // A reading's time and the step predicted for the next one.
    struct Stamp
    {
        qint64 time = 0;
        qint64 predictor = 0;
    };
    // A step that did not fit its byte, by the sequence number of its reading.
    struct Escape
    {
        qint64 sequence = 0;
        qint64 step = 0;
    };

    // Per level: each entry's extremes, values only, laid out for vector code.
    // Entries without a reading hold NO_MINIMUM and NO_MAXIMUM, so that they never win.
    struct ExtremesLevel
    {
        std::vector<qint32> minima;
        std::vector<qint32> maxima;
    };
    // Per block: where in it the extremes lie, and its exact sums, in the narrowest
    // widths that hold them.
    struct Blocks
    {
        std::vector<quint8> minimum_at;
        std::vector<quint8> maximum_at;
        std::vector<qint32> sums;
        std::vector<quint64> squares;
    };
    // The same for an entry of a higher level; places count slots from its first.
    struct UpperLevel
    {
        std::vector<quint32> minimum_at;
        std::vector<quint32> maximum_at;
        std::vector<qint64> sums;
        std::vector<SquareSum> squares;
    };
    // A run of `count` consecutive slots (level -1) or entries of a level, and its
    // extremes once they are known.
    struct Run
    {
        int level = -1;
        qsizetype first = 0;
        qsizetype count = 0;
        qint32 minimum = NO_MINIMUM;
        qint32 maximum = NO_MAXIMUM;
    };
    // Runs in position order; at most two per level and interval.
    using Runs = QVarLengthArray<Run, 32>;

    // The readings occupy the slots from m_start on, m_size of them, wrapping at
    // the end of the arrays.
    qsizetype physical(qsizetype position) const
    {
        const qsizetype slot = m_start + position;
        return slot < m_capacity ? slot : slot - m_capacity;
    }
    qsizetype logical(qsizetype slot) const
    {
        return slot >= m_start ? slot - m_start : slot + m_capacity - m_start;
    }
    static qint64 predictor(qint64 step) { return std::min(step, PREDICTOR_LIMIT); }

    void allocate(qsizetype capacity);
    // Moves the newest `kept` readings so that, in ring order, they fit arrays of
    // `capacity` slots; the arrays must already hold max(capacity, m_capacity) slots.
    // Returns how many of the oldest readings moved.
    qsizetype placeWithin(qsizetype kept, qsizetype capacity);
    void dropOldest();
    void forgetEscapes();

    // Times.
    void stamp(qsizetype slot, qint64 time);
    Stamp stampAt(qsizetype position) const;
    // The stamp of slot `to`, walking the steps from slot `from`, whose stamp is given.
    Stamp walk(qsizetype from, Stamp stamp, qsizetype to) const;
    qint64 escapedStep(qsizetype slot) const;
    void resizeAnchors();
    // Stamps the time blocks anew from the oldest `count` readings, which have moved.
    void reanchor(qsizetype count);

    // Summaries.
    // Calls take(from, to) for the stretches of slots in use from begin to end
    // (excluded), in slot order.
    template <typename Take> void forUsed(qsizetype begin, qsizetype end, Take take) const;
    qsizetype usedWithin(qsizetype begin, qsizetype end) const;
    // The first and the end slot that an entry of a level covers.
    static qsizetype entryBegin(qsizetype level, qsizetype index)
    {
        return index << (FAN_OUT_BITS * (level + 1));
    }
    qsizetype entryEnd(qsizetype level, qsizetype index) const
    {
        return std::min(entryBegin(level, index + 1), m_capacity);
    }
    // Where in the entry (in slots from its first) its extremes lie.
    qsizetype minimumAt(qsizetype level, qsizetype index) const
    {
        return level == 0 ? m_blocks.minimum_at[size_t(index)]
                          : m_upper[size_t(level - 1)].minimum_at[size_t(index)];
    }
    qsizetype maximumAt(qsizetype level, qsizetype index) const
    {
        return level == 0 ? m_blocks.maximum_at[size_t(index)]
                          : m_upper[size_t(level - 1)].maximum_at[size_t(index)];
    }
    void setPlaces(qsizetype level, qsizetype index, qsizetype minimumAt, qsizetype maximumAt);
    void rebuildSummaries();
    void resum();
    // Finds an entry's extremes again, from its slots or child entries.
    void rescan(qsizetype level, qsizetype index);
    // Takes the child entry (or slot) `child` of an entry, whose extremes or their
    // places may have changed, into the entry; tells whether the entry's did.
    bool take(qsizetype level, qsizetype index, qsizetype child);
    // Brings every level up to date after slot took value in place of replaced,
    // or of nothing.
    void refresh(qsizetype slot, qint32 value, const qint32 *replaced);
    void refreshWhole();
    void shiftSummaries(qint64 offset);

    // Queries.
    // A range this short is read faster slot by slot than through the levels.
    static bool isShort(qsizetype first, qsizetype last) { return last - first < FAN_OUT; }
    Extremes scanned(qsizetype first, qsizetype last) const;
    void cover(qsizetype begin, qsizetype end, Runs &runs) const;
    Runs runsOf(qsizetype first, qsizetype last) const;
    Extremes extremesOf(Runs &runs) const;
    // The slot of the earliest minimum (or maximum) of the runs, found before.
    qsizetype locate(const Runs &runs, qint32 value, bool lowest) const;
    const qint32 *minimaOf(int level) const;
    const qint32 *maximaOf(int level) const;
    // Asks the processor to fetch what the runs will read.
    void prefetch(const Runs &runs) const;

    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
    // Slot of the oldest reading.
    qsizetype m_start = 0;
    PackedCounts m_counts;
    std::unique_ptr<qint8[], FreeDeleter> m_steps;

    // The caller's clock at the buffer's time 0.
    qint64 m_epoch = 0;
    // Sequence number of the oldest reading since the buffer was made or cleared.
    qint64 m_first = 0;
    Stamp m_oldest;
    Stamp m_newest;
    // The stamp of the first slot of each time block.
    std::vector<qint64> m_anchor_times;
    std::vector<quint16> m_anchor_predictors;
    std::deque<Escape> m_escapes;

    // An entry i of level k covers FAN_OUT^(k + 1) slots from slot i * FAN_OUT^(k + 1)
    // on; m_upper[k - 1] holds the rest of level k.
    std::vector<ExtremesLevel> m_levels;
    Blocks m_blocks;
    std::vector<UpperLevel> m_upper;
    qint32 m_minimum = NO_MINIMUM;
    qint32 m_maximum = NO_MAXIMUM;
};
