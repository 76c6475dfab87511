/*
 * Keeps the newest readings in a ring of slots, each with a count and an arrival time. Extremes,
 * sums and sums of squares of any stretch come from summaries rather than from each reading. Times
 * are stored as signed byte changes from a predicted step; steps out of range go to escapes kept
 * in sequence order, and every TIME_BLOCK-th slot holds an anchor stamp from which walk() decodes
 * forward. Summary levels of entries, each FAN_OUT times wider than the one below, hold extremes,
 * their places and sums. append() updates them upward through refresh() and take(); queries split
 * a stretch into runs with runsOf() and cover() and fold them.
 */
#include "SignalBuffer.h"

#include "Prefetch.h"

#include <array>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// Plain loops over 32-bit arrays, so that the compiler turns them into vector code.
void takeExtremes(
    const qint32 *minima, const qint32 *maxima, qsizetype count, qint32 &low, qint32 &high)
{
    // Starts from the incoming low and high so that calls fold several arrays into one result; a
    // count of 0 leaves them unchanged.
    qint32 lowest = low;
    qint32 highest = high;
    for (qsizetype index = 0; index < count; ++index) {
        lowest = std::min(lowest, minima[index]);
        highest = std::max(highest, maxima[index]);
    }
    low = lowest;
    high = highest;
}

qsizetype firstEqual(const qint32 *values, qsizetype count, qint32 value)
{
    // Returns count when no element equals value.
    return std::find(values, values + count, value) - values;
}

qint64 square(qint32 value)
{
    // Widened before multiplying, as the square of a 32-bit count can exceed 32 bits.
    return qint64(value) * value;
}

template <typename Element> std::vector<Element> filled(qsizetype count, Element value = {})
{
    return std::vector<Element>(size_t(count), value);
}

} // namespace

// A run of slots never leaves a block of the counts.
static_assert(PackedCounts::BLOCK % SignalBuffer::FAN_OUT == 0);

SignalBuffer::SignalBuffer(qsizetype capacity)
    : m_counts(capacity)
{
    // m_capacity is set only after allocate() and before resizeAnchors() and rebuildSummaries(),
    // which size their arrays from it.
    Q_ASSERT(capacity > 0);
    allocate(capacity);
    m_capacity = capacity;
    resizeAnchors();
    rebuildSummaries();
}

SignalBuffer::SignalBuffer(const SignalBuffer &other)
    : m_capacity(other.m_capacity)
    , m_size(other.m_size)
    , m_start(other.m_start)
    , m_counts(other.m_counts)
    , m_epoch(other.m_epoch)
    , m_first(other.m_first)
    , m_oldest(other.m_oldest)
    , m_newest(other.m_newest)
    , m_anchor_times(other.m_anchor_times)
    , m_anchor_predictors(other.m_anchor_predictors)
    , m_escapes(other.m_escapes)
    , m_levels(other.m_levels)
    , m_blocks(other.m_blocks)
    , m_upper(other.m_upper)
    , m_minimum(other.m_minimum)
    , m_maximum(other.m_maximum)
{
    // The byte steps are held through an owning pointer rather than copied with the members, so a
    // fresh block is allocated here (realloc of a null pointer allocates) and filled from the
    // other buffer.
    allocate(m_capacity);
    std::memcpy(m_steps.get(), other.m_steps.get(), sizeof(qint8) * size_t(m_capacity));
}

qsizetype SignalBuffer::positionOfTime(qint64 time) const
{
    // Binary search over timeAt(), each probe costing a decode walk. It returns the first position
    // whose time is not below time, or m_size when there is none.
    qsizetype low = 0;
    qsizetype high = m_size;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (timeAt(middle) < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

SignalBuffer::Append SignalBuffer::append(qint64 value, qint64 arrival)
{
    if (value < -VALUE_LIMIT || value > VALUE_LIMIT)
        return Append::ValueOutOfRange;
    // The first reading sets the epoch, so stored times are counted from its arrival, starting at
    // 0.
    if (m_size == 0) {
        m_epoch = arrival;
        m_newest = {};
    } else if (arrival < m_epoch + m_newest.time) {
        return Append::TimeOutOfOrder;
    }
    // When full, physical(m_size) wraps to the oldest reading's slot, which this reading
    // overwrites. Its count is read first, so that refresh() can take it out of the sums.
    const bool replacing = m_size == m_capacity;
    const qsizetype slot = physical(m_size);
    const qint32 replaced = replacing ? m_counts.at(slot) : 0;
    // dropOldest() runs before stamp(): it advances m_first and drops the old reading's escape, so
    // an escape recorded by stamp() gets the new reading's sequence, m_first + m_size - 1, at the
    // back.
    if (replacing)
        dropOldest();
    ++m_size;
    stamp(slot, arrival - m_epoch);
    // A lone reading is both oldest and newest, and stamp() has just set m_newest.
    if (m_size == 1)
        m_oldest = m_newest;
    m_counts.set(slot, qint32(value));
    refresh(slot, qint32(value), replacing ? &replaced : nullptr);
    return Append::Kept;
}

void SignalBuffer::clear()
{
    // m_epoch, the steps and the anchors are left as they are; the next append() sets a new epoch
    // and rewrites each stamp it stores.
    m_size = 0;
    m_start = 0;
    m_first = 0;
    m_oldest = {};
    m_newest = {};
    m_escapes.clear();
    // With no readings, every entry ends with the NO_MINIMUM and NO_MAXIMUM sentinels and all sums
    // at zero.
    rebuildSummaries();
}

void SignalBuffer::setCapacity(qsizetype capacity)
{
    Q_ASSERT(capacity > 0);
    if (capacity == m_capacity)
        return;
    // The oldest readings that no longer fit are dropped where they lie.
    if (const qsizetype dropped = m_size - std::min(m_size, capacity); dropped > 0) {
        // Example: 10 readings going into a capacity of 6 drop 4. The oldest kept stamp is read as
        // position 4 before m_start moves, since stampAt() counts positions from the current
        // start.
        m_oldest = stampAt(dropped);
        m_start = physical(dropped);
        m_size -= dropped;
        m_first += dropped;
        forgetEscapes();
    }
    // Growing allocates before the move, so there is room at the new end; shrinking allocates
    // after it, while the old slots still hold what moves.
    if (capacity > m_capacity)
        allocate(capacity);
    const qsizetype moved = placeWithin(m_size, capacity);
    if (capacity < m_capacity)
        allocate(capacity);
    m_capacity = capacity;
    resizeAnchors();
    // Only the moved readings sit in slots whose anchors are stale; readings that stayed keep both
    // their slots and their anchors.
    reanchor(moved);
    rebuildSummaries();
}

bool SignalBuffer::shift(qint64 offset)
{
    if (m_size == 0)
        return true;
    // Every count lies between m_minimum and m_maximum, so an offset that keeps both within
    // ±VALUE_LIMIT keeps all counts in range. An empty buffer accepts any offset and changes
    // nothing.
    if (offset < -2 * VALUE_LIMIT || offset > 2 * VALUE_LIMIT || m_minimum + offset < -VALUE_LIMIT
        || m_maximum + offset > VALUE_LIMIT)
        return false;
    // Only slots holding readings are shifted; empty slots stay as they are.
    forUsed(0, m_capacity,
        [&](qsizetype from, qsizetype to) { m_counts.shift(from, to, qint32(offset)); });
    shiftSummaries(offset);
    return true;
}

SignalBuffer::Extremes SignalBuffer::extremes(qsizetype first, qsizetype last) const
{
    // Short stretches are scanned reading by reading; longer ones fold runs of slots and summary
    // entries.
    if (isShort(first, last))
        return scanned(first, last);
    Runs runs = runsOf(first, last);
    return extremesOf(runs);
}

std::vector<SignalBuffer::Extremes> SignalBuffer::extremesOfRanges(
    const std::vector<qsizetype> &starts, qsizetype last) const
{
    // The ranges' ends lie far apart in a large ring, so each range would wait for
    // memory at every one of its ends; fetching a few ranges ahead hides that.
    constexpr size_t ahead = 4;
    // Range i ends just before range i + 1 starts; the last range ends at last.
    const auto lastOf
        = [&](size_t range) { return range + 1 < starts.size() ? starts[range + 1] - 1 : last; };
    const auto isShortRange = [&](size_t range) { return isShort(starts[range], lastOf(range)); };
    // Runs for up to `ahead` ranges wait in a ring indexed by range % ahead, prefetched as they
    // are prepared; short ranges need none.
    std::array<Runs, ahead> pending;
    const auto prepare = [&](size_t range) {
        if (isShortRange(range))
            return;
        Runs &runs = pending[range % ahead];
        runs = runsOf(starts[range], lastOf(range));
        prefetch(runs);
    };
    std::vector<Extremes> found;
    found.reserve(starts.size());
    for (size_t range = 0; range < std::min(ahead, starts.size()); ++range)
        prepare(range);
    for (size_t range = 0; range < starts.size(); ++range) {
        found.push_back(isShortRange(range) ? scanned(starts[range], lastOf(range))
                                            : extremesOf(pending[range % ahead]));
        // Runs a range's fold before reusing its ring place for range + ahead; in the other order,
        // unfolded runs would be overwritten. Example: with 10 ranges, ranges 0 to 3 are prepared
        // first, and folding range 0 prepares range 4 into its place.
        if (range + ahead < starts.size())
            prepare(range + ahead);
    }
    return found;
}

StretchStatistics SignalBuffer::statistics(qsizetype first, qsizetype last) const
{
    // Unlike extremes(), there is no short-stretch scan here: every stretch goes through runs, and
    // the same runs serve both extremes and sums.
    Runs runs = runsOf(first, last);
    const Extremes found = extremesOf(runs);
    StretchStatistics result;
    result.count = last - first + 1;
    result.minimum = found.minimum;
    result.maximum = found.maximum;
    result.minimum_at = found.minimum_at;
    result.maximum_at = found.maximum_at;
    result.first_time = timeAt(first);
    result.last_time = timeAt(last);
    // A run holds fewer than FAN_OUT items, whose squares fit 64 bits below level 1.
    for (const Run &run : runs) {
        const auto begin = size_t(run.first);
        const auto end = size_t(run.first + run.count);
        quint64 squares = 0;
        // Single slots and level-0 blocks gather their squares in the 64-bit local, per the rule
        // above.
        if (run.level < 0) {
            for (size_t slot = begin; slot < end; ++slot) {
                const qint32 count = m_counts.at(qsizetype(slot));
                result.sum += count;
                squares += quint64(square(count));
            }
        } else if (run.level == 0) {
            for (size_t block = begin; block < end; ++block) {
                result.sum += m_blocks.sums[block];
                squares += m_blocks.squares[block];
            }
        } else {
            // Upper entries already hold 64-bit sums and SquareSum squares, which go straight into
            // the result.
            const UpperLevel &entries = m_upper[size_t(run.level - 1)];
            for (size_t entry = begin; entry < end; ++entry) {
                result.sum += entries.sums[entry];
                result.sum_of_squares += entries.squares[entry];
            }
        }
        // For an upper-level run the local squares is still 0.
        result.sum_of_squares += squares;
    }
    return result;
}

void SignalBuffer::allocate(qsizetype capacity)
{
    // realloc can move a large block by remapping its pages, so a change of
    // capacity needs no second copy of the steps; untouched slots cost no memory.
    qint8 *old = m_steps.release();
    // If realloc fails, the old block is handed back to m_steps before throwing, so the buffer
    // still owns its steps and m_counts is left unresized.
    void *resized = std::realloc(old, sizeof(qint8) * size_t(capacity));
    if (resized == nullptr) {
        m_steps.reset(old);
        throw std::bad_alloc();
    }
    m_steps.reset(static_cast<qint8 *>(resized));
    m_counts.resize(capacity);
}

qsizetype SignalBuffer::placeWithin(qsizetype kept, qsizetype capacity)
{
    // Without readings the ring restarts at slot 0 and no anchor needs rebuilding.
    if (kept == 0) {
        m_start = 0;
        return 0;
    }
    const auto move = [this](qsizetype to, qsizetype from, qsizetype count) {
        m_counts.move(to, from, count);
        std::memmove(&m_steps[to], &m_steps[from], sizeof(qint8) * size_t(count));
    };
    const qsizetype end = m_start + kept;
    // Unwrapped readings stay where they are if they end within the new capacity; otherwise all of
    // them move to slot 0, and all are reported as moved.
    if (end <= m_capacity) {
        if (end <= capacity)
            return 0;
        move(0, m_start, kept);
        m_start = 0;
        return kept;
    }
    // Wrapped: the newer readings stay at the front, the older ones move to the end
    // of the new arrays, so that the ring wraps there instead. Only one part moves.
    const qsizetype older = m_capacity - m_start;
    // Example: capacity 10, start 7, 5 readings in slots 7 to 9 and 0 to 1, new capacity 8. The 3
    // older readings move to slots 5 to 7, start becomes 5, and 3 is returned.
    move(capacity - older, m_start, older);
    m_start = capacity - older;
    return older;
}

void SignalBuffer::dropOldest()
{
    // Moves the oldest stamp one slot forward by the second reading's step. With a single reading
    // there is none to walk to, and append() sets m_oldest again once a reading stands alone.
    if (m_size > 1)
        m_oldest = walk(m_start, m_oldest, physical(1));
    m_start = physical(1);
    --m_size;
    ++m_first;
    forgetEscapes();
}

void SignalBuffer::forgetEscapes()
{
    // Escapes are pushed in sequence order, so those of dropped readings, whose sequence is below
    // m_first, are all at the front.
    while (!m_escapes.empty() && m_escapes.front().sequence < m_first)
        m_escapes.pop_front();
}

void SignalBuffer::stamp(qsizetype slot, qint64 time)
{
    // The stored byte is the step less the predicted one. It must lie above ESCAPED and within
    // qint8, since ESCAPED itself marks a step kept in m_escapes.
    const qint64 step = time - m_newest.time;
    const qint64 change = step - m_newest.predictor;
    if (change > ESCAPED && change <= std::numeric_limits<qint8>::max()) {
        m_steps[slot] = qint8(change);
    } else {
        m_steps[slot] = ESCAPED;
        // This is the new reading's sequence, as append() has already counted it in m_size.
        m_escapes.push_back({ m_first + m_size - 1, step });
    }
    m_newest = { time, predictor(step) };
    // Every TIME_BLOCK-th slot keeps its full time and predictor, so decoding any slot starts at
    // most a block back.
    if (slot % TIME_BLOCK == 0) {
        m_anchor_times[size_t(slot / TIME_BLOCK)] = time;
        m_anchor_predictors[size_t(slot / TIME_BLOCK)] = quint16(m_newest.predictor);
    }
}

void SignalBuffer::copyReadings(
    qsizetype first, qsizetype count, qint32 *counts, qint64 *times) const
{
    Q_ASSERT(0 <= first && count >= 0 && first + count <= m_size);
    if (count == 0)
        return;
    // One stampAt() for the first reading, then a single step per reading, rather than a fresh
    // walk each.
    qsizetype slot = physical(first);
    Stamp stamp = stampAt(first);
    for (qsizetype index = 0;; ++index) {
        counts[index] = m_counts.at(slot);
        times[index] = stamp.time;
        if (index + 1 == count)
            return;
        const qsizetype from = slot;
        slot = slot + 1 == m_capacity ? 0 : slot + 1;
        stamp = walk(from, stamp, slot);
    }
}

SignalBuffer::Stamp SignalBuffer::stampAt(qsizetype position) const
{
    Q_ASSERT(0 <= position && position < m_size);
    const qsizetype slot = physical(position);
    // anchor is the first slot of the slot's time block. If m_start lies in that block at or
    // before the slot, the anchor slot holds a newer reading than the oldest (or none), and a walk
    // from it would cross from newest to oldest; it starts from m_oldest instead.
    const qsizetype anchor = slot - slot % TIME_BLOCK;
    // The block that holds the oldest reading may hold newer ones before it.
    if (anchor <= m_start && m_start <= slot)
        return walk(m_start, m_oldest, slot);
    const auto block = size_t(slot / TIME_BLOCK);
    return walk(anchor, { m_anchor_times[block], m_anchor_predictors[block] }, slot);
}

SignalBuffer::Stamp SignalBuffer::walk(qsizetype from, Stamp stamp, qsizetype to) const
{
    // Decodes each slot after from up to and including to, wrapping at m_capacity; from == to
    // returns stamp unchanged.
    for (qsizetype slot = from; slot != to;) {
        slot = slot + 1 == m_capacity ? 0 : slot + 1;
        const qint8 change = m_steps[slot];
        const qint64 step = change == ESCAPED ? escapedStep(slot) : stamp.predictor + change;
        stamp = { stamp.time + step, predictor(step) };
    }
    return stamp;
}

qint64 SignalBuffer::escapedStep(qsizetype slot) const
{
    // A slot's sequence is m_first plus its position; the escapes are sorted by sequence, so a
    // binary search finds its entry.
    const qint64 sequence = m_first + logical(slot);
    const auto found = std::lower_bound(m_escapes.begin(), m_escapes.end(), sequence,
        [](const Escape &escape, qint64 wanted) { return escape.sequence < wanted; });
    Q_ASSERT(found != m_escapes.end() && found->sequence == sequence);
    return found->step;
}

void SignalBuffer::resizeAnchors()
{
    // One anchor for each started block of TIME_BLOCK slots; shrink_to_fit gives memory back when
    // the capacity falls.
    const auto blocks = size_t((m_capacity + TIME_BLOCK - 1) / TIME_BLOCK);
    m_anchor_times.resize(blocks);
    m_anchor_times.shrink_to_fit();
    m_anchor_predictors.resize(blocks);
    m_anchor_predictors.shrink_to_fit();
}

void SignalBuffer::reanchor(qsizetype count)
{
    // One pass in reading order; the escapes come in the same order.
    auto escape = m_escapes.cbegin();
    // Recomputes the anchors of the first count readings, decoding from m_oldest at m_start as
    // walk() does.
    Stamp stamp = m_oldest;
    qsizetype slot = m_start;
    for (qsizetype position = 0; position < count; ++position) {
        if (position > 0) {
            slot = slot + 1 == m_capacity ? 0 : slot + 1;
            const qint8 change = m_steps[slot];
            qint64 step = stamp.predictor + change;
            if (change == ESCAPED) {
                // The escape iterator only moves forward, since readings and escapes are both in
                // sequence order.
                while (escape->sequence < m_first + position)
                    ++escape;
                step = escape->step;
            }
            stamp = { stamp.time + step, predictor(step) };
        }
        if (slot % TIME_BLOCK == 0) {
            m_anchor_times[size_t(slot / TIME_BLOCK)] = stamp.time;
            m_anchor_predictors[size_t(slot / TIME_BLOCK)] = quint16(stamp.predictor);
        }
    }
}

template <typename Take> void SignalBuffer::forUsed(qsizetype begin, qsizetype end, Take take) const
{
    // A full ring holds a reading in every slot.
    if (m_size == m_capacity) {
        take(begin, end);
        return;
    }
    // Example: capacity 10, start 7 and 5 readings give stop 12. For the range 0 to 10, take gets
    // (0, 2), then (7, 10).
    const qsizetype stop = m_start + m_size;
    // The part that wrapped to the front of the arrays lies before the rest.
    if (stop > m_capacity && begin < stop - m_capacity)
        take(begin, std::min(end, stop - m_capacity));
    if (const qsizetype from = std::max(begin, m_start), to = std::min(end, stop); from < to)
        take(from, to);
}

qsizetype SignalBuffer::usedWithin(qsizetype begin, qsizetype end) const
{
    qsizetype used = 0;
    forUsed(begin, end, [&used](qsizetype from, qsizetype to) { used += to - from; });
    return used;
}

void SignalBuffer::setPlaces(
    qsizetype level, qsizetype index, qsizetype minimumAt, qsizetype maximumAt)
{
    // Places count slots from the entry's first slot: level-0 places are stored in a byte, upper
    // ones in 32 bits.
    if (level == 0) {
        m_blocks.minimum_at[size_t(index)] = quint8(minimumAt);
        m_blocks.maximum_at[size_t(index)] = quint8(maximumAt);
        return;
    }
    UpperLevel &entries = m_upper[size_t(level - 1)];
    entries.minimum_at[size_t(index)] = quint32(minimumAt);
    entries.maximum_at[size_t(index)] = quint32(maximumAt);
}

void SignalBuffer::rebuildSummaries()
{
    m_levels.clear();
    m_upper.clear();
    // Level 0 has one entry per FAN_OUT slots, rounded up; each next level has one per FAN_OUT
    // entries below, until a level has at most FAN_OUT. A capacity of FAN_OUT * FAN_OUT + 1 gives
    // FAN_OUT + 1 blocks, then 2 entries, then stops.
    std::vector<qsizetype> counts { (m_capacity + FAN_OUT - 1) / FAN_OUT };
    while (counts.back() > FAN_OUT)
        counts.push_back((counts.back() + FAN_OUT - 1) / FAN_OUT);
    for (const qsizetype count : counts)
        m_levels.push_back({ filled(count, NO_MINIMUM), filled(count, NO_MAXIMUM) });
    const qsizetype blocks = counts.front();
    m_blocks = { filled<quint8>(blocks), filled<quint8>(blocks), filled<qint32>(blocks),
        filled<quint64>(blocks) };
    for (size_t level = 1; level < counts.size(); ++level) {
        const qsizetype count = counts[level];
        m_upper.push_back({ filled<quint32>(count), filled<quint32>(count), filled<qint64>(count),
            filled<SquareSum>(count) });
    }
    // Levels are rescanned bottom up, as each upper entry reads the extremes and places of the
    // level below.
    for (size_t level = 0; level < counts.size(); ++level) {
        for (qsizetype index = 0; index < counts[level]; ++index)
            rescan(qsizetype(level), index);
    }
    // resum() adds into the upper sums, so it relies on them having just been zeroed above.
    resum();
    refreshWhole();
}

void SignalBuffer::resum()
{
    for (size_t block = 0; block < m_blocks.sums.size(); ++block) {
        qint32 sum = 0;
        quint64 squares = 0;
        // Only slots holding readings are summed; empty slots add nothing.
        forUsed(entryBegin(0, qsizetype(block)), entryEnd(0, qsizetype(block)),
            [&](qsizetype from, qsizetype to) {
                for (qsizetype slot = from; slot < to; ++slot) {
                    const qint32 count = m_counts.at(slot);
                    sum += count;
                    squares += quint64(square(count));
                }
            });
        m_blocks.sums[block] = sum;
        m_blocks.squares[block] = squares;
    }
    // Child c adds into entry c / FAN_OUT of the level above.
    const auto add = [](UpperLevel &entries, const auto &sums, const auto &squares) {
        for (size_t child = 0; child < sums.size(); ++child) {
            const size_t entry = child / size_t(FAN_OUT);
            entries.sums[entry] += sums[child];
            entries.squares[entry] += squares[child];
        }
    };
    // Bottom up, so each level adds sums already complete below it.
    for (size_t level = 0; level < m_upper.size(); ++level) {
        if (level == 0)
            add(m_upper[level], m_blocks.sums, m_blocks.squares);
        else
            add(m_upper[level], m_upper[level - 1].sums, m_upper[level - 1].squares);
    }
}

void SignalBuffer::rescan(qsizetype level, qsizetype index)
{
    qint32 low = NO_MINIMUM;
    qint32 high = NO_MAXIMUM;
    qsizetype lowAt = 0;
    qsizetype highAt = 0;
    const qsizetype begin = entryBegin(level, index);
    if (level == 0) {
        const qsizetype end = entryEnd(0, index);
        // An entry without readings keeps the sentinels, with places 0.
        forUsed(begin, end,
            [&](qsizetype from, qsizetype to) { m_counts.takeExtremes(from, to, low, high); });
        // The earliest slot that holds a value, searching again in slot order.
        const auto earliest = [&](qint32 value) {
            qsizetype found = -1;
            forUsed(begin, end, [&](qsizetype from, qsizetype to) {
                const qsizetype at = m_counts.find(from, to, value);
                if (found < 0 && at < to)
                    found = at;
            });
            // The search runs in slot order within the entry, with the wrapped front part first,
            // as forUsed() gives it. It returns the slot as an offset from begin, or 0 when the
            // entry holds no reading.
            return found < 0 ? 0 : found - begin;
        };
        lowAt = earliest(low);
        highAt = earliest(high);
    } else {
        const ExtremesLevel &children = m_levels[size_t(level - 1)];
        const qsizetype first = index * FAN_OUT;
        const qint32 *minima = children.minima.data() + first;
        const qint32 *maxima = children.maxima.data() + first;
        // A level's last entry may have fewer than FAN_OUT children.
        const qsizetype count = std::min(FAN_OUT, qsizetype(children.minima.size()) - first);
        takeExtremes(minima, maxima, count, low, high);
        if (low != NO_MINIMUM) {
            const qsizetype lowChild = firstEqual(minima, count, low);
            const qsizetype highChild = firstEqual(maxima, count, high);
            // The child's first slot, counted from this entry's first slot, plus the child's own
            // place.
            lowAt = entryBegin(level - 1, first + lowChild) - begin
                + minimumAt(level - 1, first + lowChild);
            highAt = entryBegin(level - 1, first + highChild) - begin
                + maximumAt(level - 1, first + highChild);
        }
    }
    m_levels[size_t(level)].minima[size_t(index)] = low;
    m_levels[size_t(level)].maxima[size_t(index)] = high;
    setPlaces(level, index, lowAt, highAt);
}

bool SignalBuffer::take(qsizetype level, qsizetype index, qsizetype child)
{
    // The child's extremes, and their places counted from the entry's first slot.
    const qsizetype childBegin = level == 0 ? child : entryBegin(level - 1, child);
    // At level 0 the child is a single slot, whose value is both its extremes, at offset 0.
    const qsizetype offset = childBegin - entryBegin(level, index);
    const qint32 low
        = level == 0 ? m_counts.at(child) : m_levels[size_t(level - 1)].minima[size_t(child)];
    const qint32 high
        = level == 0 ? m_counts.at(child) : m_levels[size_t(level - 1)].maxima[size_t(child)];
    const qsizetype lowAt = offset + (level == 0 ? 0 : minimumAt(level - 1, child));
    const qsizetype highAt = offset + (level == 0 ? 0 : maximumAt(level - 1, child));
    // One past the child's last slot, counted from the entry's first slot; a child at level k
    // spans FAN_OUT^k slots.
    const qsizetype childEnd = offset + (qsizetype(1) << (FAN_OUT_BITS * level));

    ExtremesLevel &entries = m_levels[size_t(level)];
    const auto at = size_t(index);
    const qint32 minimum = entries.minima[at];
    const qint32 maximum = entries.maxima[at];
    const qsizetype minimumPlace = minimumAt(level, index);
    const qsizetype maximumPlace = maximumAt(level, index);
    // Example: the entry's minimum 2 came from this child, whose minimum is now 5. Another child
    // may hold 3, so the entry is rescanned instead of patched.
    const bool lowFromChild = offset <= minimumPlace && minimumPlace < childEnd;
    const bool highFromChild = offset <= maximumPlace && maximumPlace < childEnd;
    // An extreme that came from the child and has moved away from the edge may have
    // been overtaken by another child.
    if ((lowFromChild && low > minimum) || (highFromChild && high < maximum)) {
        rescan(level, index);
    } else {
        // Where values tie, the earlier place wins; the child's own place may have
        // moved within it.
        const bool takeLow
            = low < minimum || (low == minimum && (lowFromChild || lowAt < minimumPlace));
        const bool takeHigh
            = high > maximum || (high == maximum && (highFromChild || highAt < maximumPlace));
        entries.minima[at] = takeLow ? low : minimum;
        entries.maxima[at] = takeHigh ? high : maximum;
        setPlaces(level, index, takeLow ? lowAt : minimumPlace, takeHigh ? highAt : maximumPlace);
    }
    // Reports whether the entry's extremes or places changed; once one did not, refresh() stops
    // updating extremes above it.
    return entries.minima[at] != minimum || entries.maxima[at] != maximum
        || minimumAt(level, index) != minimumPlace || maximumAt(level, index) != maximumPlace;
}

void SignalBuffer::refresh(qsizetype slot, qint32 value, const qint32 *replaced)
{
    // Example: 5 replacing 3 changes the sum by 2 and the squares by 25 - 9 = 16; a reading in a
    // slot that was empty counts against 0.
    const qint64 sumChange = qint64(value) - (replaced != nullptr ? *replaced : 0);
    const qint64 squareChange = square(value) - (replaced != nullptr ? square(*replaced) : 0);
    qsizetype index = slot >> FAN_OUT_BITS;
    m_blocks.sums[size_t(index)] += qint32(sumChange);
    m_blocks.squares[size_t(index)] += quint64(squareChange);
    bool changed = take(0, index, slot);
    // Sums change at every level; only the extremes stop climbing at the first unchanged entry.
    for (qsizetype level = 1; level < qsizetype(m_levels.size()); ++level) {
        const qsizetype child = index;
        index >>= FAN_OUT_BITS;
        UpperLevel &entries = m_upper[size_t(level - 1)];
        entries.sums[size_t(index)] += sumChange;
        // A negative change wraps around, as unsigned arithmetic does, to the
        // exact result.
        entries.squares[size_t(index)] += SquareSum(squareChange);
        if (changed)
            changed = take(level, index, child);
    }
    // The whole buffer's extremes come from the top level, so they change only when the top entry
    // did.
    if (changed)
        refreshWhole();
}

void SignalBuffer::refreshWhole()
{
    const ExtremesLevel &top = m_levels.back();
    // With no readings every top entry holds the sentinels, and so do m_minimum and m_maximum.
    m_minimum = NO_MINIMUM;
    m_maximum = NO_MAXIMUM;
    takeExtremes(
        top.minima.data(), top.maxima.data(), qsizetype(top.minima.size()), m_minimum, m_maximum);
}

void SignalBuffer::shiftSummaries(qint64 offset)
{
    // The places stay; the sums follow from sum((v + o)^2) = sum(v^2) + 2 o sum(v) + n o^2,
    // whose terms wrap around in the unsigned widths to the exact result.
    const auto delta = qint32(offset);
    for (ExtremesLevel &level : m_levels) {
        for (size_t entry = 0; entry < level.minima.size(); ++entry) {
            // Entries without readings keep their sentinels instead of being shifted.
            const bool empty = level.minima[entry] == NO_MINIMUM;
            level.minima[entry] = empty ? NO_MINIMUM : level.minima[entry] + delta;
            level.maxima[entry] = empty ? NO_MAXIMUM : level.maxima[entry] + delta;
        }
    }
    const auto shiftSums = [this, offset](qsizetype level, auto &sums, auto &squares) {
        using Sum = std::decay_t<decltype(sums[0])>;
        using Square = std::decay_t<decltype(squares[0])>;
        for (size_t entry = 0; entry < sums.size(); ++entry) {
            // The readings in this entry are the n of the formula; empty slots are not counted.
            const qsizetype used = usedWithin(
                entryBegin(level, qsizetype(entry)), entryEnd(level, qsizetype(entry)));
            // Squares are shifted first, as they need the sum before its shift. Example: counts 1
            // and 2 (sum 3, squares 5) shifted by 1 give squares 5 + 2*3 + 2 = 13 = 4 + 9, and sum
            // 3 + 2 = 5.
            squares[entry] += Square(2 * offset) * Square(sums[entry])
                + Square(used) * Square(offset * offset);
            sums[entry] = Sum(qint64(sums[entry]) + used * offset);
        }
    };
    shiftSums(0, m_blocks.sums, m_blocks.squares);
    for (size_t level = 0; level < m_upper.size(); ++level)
        shiftSums(qsizetype(level + 1), m_upper[level].sums, m_upper[level].squares);
    refreshWhole();
}

void SignalBuffer::cover(qsizetype begin, qsizetype end, Runs &runs) const
{
    // Climbing from single slots to ever larger entries and back, at each level only
    // the entries up to the next level's boundaries are taken: low rounded up, high
    // rounded down to a multiple of the next level's entries (the top level takes
    // the rest). Entries of level k cover 2^shift slots; shifts and masks, not
    // divisions or steps, keep this fast.
    QVarLengthArray<Run, 16> right;
    const auto split
        = [&](qsizetype &low, qsizetype &high, int shift, qsizetype nextMask, int level) {
              // left is low rounded up to the next level's boundary, capped at high; with nextMask
              // 0 (the top level) it is high, so all that remains is taken.
              const qsizetype left
                  = nextMask == 0 ? high : std::min(high, (low + nextMask) & ~nextMask);
              const qsizetype rightEdge = std::max(left, high & ~nextMask);
              // Left-side runs are appended in ascending order now. Right-side runs wait in
              // `right` and are appended reversed at the end, so all runs come in slot order.
              if (left > low)
                  runs.append({ level, low >> shift, (left - low) >> shift });
              if (high > rightEdge)
                  right.append({ level, rightEdge >> shift, (high - rightEdge) >> shift });
              low = left;
              high = rightEdge;
          };
    qsizetype low = begin;
    qsizetype high = end;
    // Example, two levels and FAN_OUT above 2, for begin 1 and end 2 * FAN_OUT^2 + 2: slots 1 to
    // FAN_OUT - 1, then blocks 1 to FAN_OUT - 1, then top entry 1, then the two slots from 2 *
    // FAN_OUT^2.
    split(low, high, 0, FAN_OUT - 1, -1);
    int shift = FAN_OUT_BITS;
    const int levels = int(m_levels.size());
    for (int level = 0; level < levels && low < high; ++level) {
        const qsizetype nextMask
            = level + 1 == levels ? 0 : (qsizetype(1) << (shift + FAN_OUT_BITS)) - 1;
        split(low, high, shift, nextMask, level);
        shift += FAN_OUT_BITS;
    }
    for (auto run = right.crbegin(); run != right.crend(); ++run)
        runs.append(*run);
}

SignalBuffer::Extremes SignalBuffer::scanned(qsizetype first, qsizetype last) const
{
    // Ties keep the earliest position, as only a strictly lower or higher value moves a place.
    Extremes found { at(first), at(first), first, first };
    for (qsizetype position = first + 1; position <= last; ++position) {
        const qint64 value = at(position);
        if (value < found.minimum) {
            found.minimum = value;
            found.minimum_at = position;
        }
        if (value > found.maximum) {
            found.maximum = value;
            found.maximum_at = position;
        }
    }
    return found;
}

SignalBuffer::Runs SignalBuffer::runsOf(qsizetype first, qsizetype last) const
{
    Q_ASSERT(0 <= first && first <= last && last < m_size);
    const qsizetype begin = physical(first);
    // end is one past the last slot. A stretch that wraps past the ring's end is covered in two
    // parts, older first, so the runs stay in reading order.
    const qsizetype end = physical(last) + 1;
    Runs runs;
    if (begin < end) {
        cover(begin, end, runs);
    } else {
        cover(begin, m_capacity, runs);
        cover(0, end, runs);
    }
    return runs;
}

SignalBuffer::Extremes SignalBuffer::extremesOf(Runs &runs) const
{
    // Values first, in vector code over the few runs; then the places of the two
    // that were found, from the earliest run that holds each.
    qint32 low = NO_MINIMUM;
    qint32 high = NO_MAXIMUM;
    for (Run &run : runs) {
        // Each run keeps its own extremes, so that locate() can find the runs holding the overall
        // ones without recomputing them.
        run.minimum = NO_MINIMUM;
        run.maximum = NO_MAXIMUM;
        if (run.level < 0)
            m_counts.takeExtremes(run.first, run.first + run.count, run.minimum, run.maximum);
        else
            takeExtremes(minimaOf(run.level) + run.first, maximaOf(run.level) + run.first,
                run.count, run.minimum, run.maximum);
        low = std::min(low, run.minimum);
        high = std::max(high, run.maximum);
    }
    // Each place comes from the earliest run holding the value, then logical() turns that slot
    // into a position.
    return { low, high, logical(locate(runs, low, true)), logical(locate(runs, high, false)) };
}

qsizetype SignalBuffer::locate(const Runs &runs, qint32 value, bool lowest) const
{
    for (const Run &run : runs) {
        // low and high were taken from these runs' own extremes, so some run matches and the loop
        // returns.
        if ((lowest ? run.minimum : run.maximum) != value)
            continue;
        if (run.level < 0)
            return m_counts.find(run.first, run.first + run.count, value);
        const qint32 *values = (lowest ? minimaOf(run.level) : maximaOf(run.level)) + run.first;
        const qsizetype index = run.first + firstEqual(values, run.count, value);
        // The first entry in the run holding the value, then the place stored for it within that
        // entry.
        return entryBegin(run.level, index)
            + (lowest ? minimumAt(run.level, index) : maximumAt(run.level, index));
    }
    Q_UNREACHABLE();
    return -1;
}

const qint32 *SignalBuffer::minimaOf(int level) const
{
    return m_levels[size_t(level)].minima.data();
}

const qint32 *SignalBuffer::maximaOf(int level) const
{
    return m_levels[size_t(level)].maxima.data();
}

void SignalBuffer::prefetch(const Runs &runs) const
{
    const auto fetch = [](const qint32 *begin, qsizetype count) {
        prefetch_bytes(begin, count * qsizetype(sizeof(qint32)));
    };
    // Runs of single slots fetch their counts; runs of entries fetch both their minima and maxima.
    for (const Run &run : runs) {
        if (run.level < 0) {
            m_counts.prefetch(run.first, run.first + run.count);
            continue;
        }
        fetch(minimaOf(run.level) + run.first, run.count);
        fetch(maximaOf(run.level) + run.first, run.count);
    }
}
