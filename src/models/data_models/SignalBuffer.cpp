#include "SignalBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

SignalBuffer::SignalBuffer(qsizetype capacity)
{
    Q_ASSERT(capacity > 0);
    allocate(capacity);
    m_capacity = capacity;
    rebuildSummaries();
}

void SignalBuffer::append(qint64 value)
{
    if (m_size < m_capacity) {
        const qsizetype slot = physical(m_size);
        ++m_size;
        write(slot, value);
        return;
    }
    const qsizetype slot = m_start;
    m_start = slot + 1 == m_capacity ? 0 : slot + 1;
    write(slot, value);
}

void SignalBuffer::clear()
{
    m_size = 0;
    m_start = 0;
    rebuildSummaries();
}

void SignalBuffer::setCapacity(qsizetype capacity)
{
    Q_ASSERT(capacity > 0);
    if (capacity == m_capacity)
        return;
    const qsizetype kept = std::min(m_size, capacity);
    // The oldest values that no longer fit are dropped where they lie.
    m_start = physical(m_size - kept);
    m_size = kept;
    if (capacity > m_capacity)
        allocate(capacity);
    placeWithin(kept, capacity);
    if (capacity < m_capacity)
        allocate(capacity);
    m_capacity = capacity;
    rebuildSummaries();
}

void SignalBuffer::shift(qint64 offset)
{
    qint64 *values = m_values.get();
    const auto add = [offset](qint64 &value) { value += offset; };
    const qsizetype end = m_start + m_size;
    std::for_each(values + m_start, values + std::min(end, m_capacity), add);
    if (end > m_capacity)
        std::for_each(values, values + (end - m_capacity), add);
    const auto shiftSummary = [offset](Summary &summary) {
        summary.minimum += offset;
        summary.maximum += offset;
    };
    for (std::vector<Summary> &level : m_levels)
        std::for_each(level.begin(), level.end(), shiftSummary);
    shiftSummary(m_whole);
}

SignalBuffer::Extremes SignalBuffer::extremes(qsizetype first, qsizetype last) const
{
    Q_ASSERT(0 <= first && first <= last && last < m_size);
    const qsizetype begin = physical(first);
    const qsizetype end = physical(last) + 1;
    Summary found;
    if (begin < end) {
        found = slotExtremes(begin, end);
    } else {
        found = slotExtremes(begin, m_capacity);
        found.include(slotExtremes(0, end));
    }
    return { found.minimum, found.maximum, logical(found.minimum_at), logical(found.maximum_at) };
}

std::vector<SignalBuffer::Extremes> SignalBuffer::extremesOfRanges(
    const std::vector<qsizetype> &starts, qsizetype last) const
{
    // The ranges' ends lie far apart in a large ring, so each range would wait for
    // memory at every one of its ends; fetching a few ranges ahead hides that.
    constexpr size_t ahead = 4;
    const auto lastOf = [&](size_t range) {
        return range + 1 < starts.size() ? starts[range + 1] - 1 : last;
    };
    std::vector<Extremes> found;
    found.reserve(starts.size());
    for (size_t range = 0; range < std::min(ahead, starts.size()); ++range)
        prefetch(starts[range], lastOf(range));
    for (size_t range = 0; range < starts.size(); ++range) {
        if (range + ahead < starts.size())
            prefetch(starts[range + ahead], lastOf(range + ahead));
        found.push_back(extremes(starts[range], lastOf(range)));
    }
    return found;
}

void SignalBuffer::prefetch(qsizetype first, qsizetype last) const
{
    constexpr qsizetype line = 64;
    const auto fetch = [](const void *begin, qsizetype bytes) {
        const char *address = static_cast<const char *>(begin);
        for (qsizetype offset = 0; offset < bytes; offset += line)
            __builtin_prefetch(address + offset);
    };
    const auto fetchRange = [&](qsizetype begin, qsizetype end) {
        cover(
            begin, end,
            [&](qsizetype slot, qsizetype count) {
                fetch(&m_values[slot], qsizetype(sizeof(qint64)) * count);
            },
            [&](qsizetype level, qsizetype index, qsizetype count) {
                fetch(&m_levels[size_t(level)][size_t(index)], qsizetype(sizeof(Summary)) * count);
            });
    };
    const qsizetype begin = physical(first);
    const qsizetype end = physical(last) + 1;
    if (begin < end) {
        fetchRange(begin, end);
    } else {
        fetchRange(begin, m_capacity);
        fetchRange(0, end);
    }
}

void SignalBuffer::allocate(qsizetype capacity)
{
    // realloc can move a large block by remapping its pages, so a change of
    // capacity needs no second copy of the values; untouched slots cost no memory.
    qint64 *old = m_values.release();
    void *values = std::realloc(old, sizeof(qint64) * static_cast<size_t>(capacity));
    if (values == nullptr) {
        m_values.reset(old);
        throw std::bad_alloc();
    }
    m_values.reset(static_cast<qint64 *>(values));
}

void SignalBuffer::placeWithin(qsizetype kept, qsizetype capacity)
{
    if (kept == 0) {
        m_start = 0;
        return;
    }
    qint64 *values = m_values.get();
    const qsizetype end = m_start + kept;
    if (end <= m_capacity) {
        if (end > capacity) {
            std::memmove(values, values + m_start, sizeof(qint64) * size_t(kept));
            m_start = 0;
        }
        return;
    }
    // Wrapped: the newer values stay at the front, the older ones move to the end of
    // the new array, so that the ring wraps there instead. Only one part moves.
    const qsizetype older = m_capacity - m_start;
    std::memmove(values + (capacity - older), values + m_start, sizeof(qint64) * size_t(older));
    m_start = capacity - older;
}

void SignalBuffer::write(qsizetype slot, qint64 value)
{
    m_values[slot] = value;
    refresh(slot, value);
}

void SignalBuffer::refresh(qsizetype slot, qint64 value)
{
    // A level whose recorded extreme sat in the slot must look again; any other
    // level only needs to take in the new value.
    qsizetype index = slot;
    for (qsizetype level = 0; level < qsizetype(m_levels.size()); ++level) {
        index /= FAN_OUT;
        Summary &entry = m_levels[level][index];
        if (entry.holds(slot))
            entry = rebuilt(level, index);
        else
            entry.include(value, slot);
    }
    if (m_whole.holds(slot))
        m_whole = combined(m_levels.back(), 0, qsizetype(m_levels.back().size()));
    else
        m_whole.include(value, slot);
}

SignalBuffer::Summary SignalBuffer::scanUsed(qsizetype begin, qsizetype end) const
{
    if (m_size == m_capacity)
        return scanSlots(begin, end);
    const qsizetype stop = m_start + m_size;
    Summary found = scanSlots(std::max(begin, m_start), std::min(end, stop));
    if (stop > m_capacity)
        found.include(scanSlots(begin, std::min(end, stop - m_capacity)));
    return found;
}

SignalBuffer::Summary SignalBuffer::scanSlots(qsizetype begin, qsizetype end) const
{
    if (begin >= end)
        return {};
    // Without a branch per slot: a rebuild of every level scans the whole ring.
    Summary found { m_values[begin], m_values[begin], begin, begin };
    for (qsizetype slot = begin + 1; slot < end; ++slot)
        found.take(m_values[slot], slot, m_values[slot], slot);
    return found;
}

SignalBuffer::Summary SignalBuffer::rebuilt(qsizetype level, qsizetype index) const
{
    if (level == 0)
        return scanUsed(index * FAN_OUT, std::min((index + 1) * FAN_OUT, m_capacity));
    return combined(m_levels[level - 1], index * FAN_OUT, (index + 1) * FAN_OUT);
}

SignalBuffer::Summary SignalBuffer::combined(
    const std::vector<Summary> &summaries, qsizetype begin, qsizetype end) const
{
    Summary found;
    const qsizetype stop = std::min(end, qsizetype(summaries.size()));
    for (qsizetype index = begin; index < stop; ++index)
        found.include(summaries[index]);
    return found;
}

template <typename Slots, typename Entries>
void SignalBuffer::cover(qsizetype begin, qsizetype end, Slots takeSlots, Entries takeEntries) const
{
    // Entries of level k cover 2^shift slots; shifts, not divisions, keep this fast.
    const auto runs = [](qsizetype &low, qsizetype &high, int shift, qsizetype nextMask,
                          const auto &take) {
        const qsizetype unit = qsizetype(1) << shift;
        qsizetype left = low;
        while (left < high && (nextMask == 0 || (left & nextMask) != 0))
            left += unit;
        qsizetype right = high;
        while (right > left && (right & nextMask) != 0)
            right -= unit;
        if (left > low)
            take(low >> shift, (left - low) >> shift);
        if (high > right)
            take(right >> shift, (high - right) >> shift);
        low = left;
        high = right;
    };
    qsizetype low = begin;
    qsizetype high = end;
    runs(low, high, 0, FAN_OUT - 1, takeSlots);
    int shift = FAN_OUT_BITS;
    const qsizetype levels = qsizetype(m_levels.size());
    for (qsizetype level = 0; level < levels && low < high; ++level) {
        const qsizetype nextMask
            = level + 1 == levels ? 0 : (qsizetype(1) << (shift + FAN_OUT_BITS)) - 1;
        runs(low, high, shift, nextMask,
            [&](qsizetype index, qsizetype count) { takeEntries(level, index, count); });
        shift += FAN_OUT_BITS;
    }
}

SignalBuffer::Summary SignalBuffer::slotExtremes(qsizetype begin, qsizetype end) const
{
    // Every slot and entry in the range is in use, so none is empty, and the running
    // extremes can be kept without a branch per step.
    Q_ASSERT(begin < end);
    Summary found { m_values[begin], m_values[begin], begin, begin };
    cover(
        begin, end,
        [&](qsizetype first, qsizetype count) {
            for (qsizetype slot = first; slot < first + count; ++slot)
                found.take(m_values[slot], slot, m_values[slot], slot);
        },
        [&](qsizetype level, qsizetype first, qsizetype count) {
            const Summary *entry = &m_levels[size_t(level)][size_t(first)];
            for (const Summary *stop = entry + count; entry < stop; ++entry)
                found.take(entry->minimum, entry->minimum_at, entry->maximum, entry->maximum_at);
        });
    return found;
}

void SignalBuffer::rebuildSummaries()
{
    m_levels.clear();
    qsizetype entries = (m_capacity + FAN_OUT - 1) / FAN_OUT;
    m_levels.emplace_back(entries);
    while (entries > FAN_OUT) {
        entries = (entries + FAN_OUT - 1) / FAN_OUT;
        m_levels.emplace_back(entries);
    }
    for (qsizetype level = 0; level < qsizetype(m_levels.size()); ++level) {
        std::vector<Summary> &entriesOfLevel = m_levels[level];
        for (qsizetype index = 0; index < qsizetype(entriesOfLevel.size()); ++index)
            entriesOfLevel[index] = rebuilt(level, index);
    }
    m_whole = combined(m_levels.back(), 0, qsizetype(m_levels.back().size()));
}
