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
    Summary found;
    for (qsizetype slot = begin; slot < end; ++slot)
        found.include(m_values[slot], slot);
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

SignalBuffer::Summary SignalBuffer::slotExtremes(qsizetype begin, qsizetype end) const
{
    // Climbs from single slots to ever larger entries and back: at each level only
    // the entries up to the next level's boundaries are taken one by one. Every slot
    // and entry in the range is in use, so none is empty, and the running extremes
    // can be kept without a branch per step.
    Q_ASSERT(begin < end);
    Summary found { m_values[begin], m_values[begin], begin, begin };
    const auto takeSlot = [&found, this](qsizetype slot) {
        const qint64 value = m_values[slot];
        const bool higher = value >= found.maximum;
        const bool lower = value <= found.minimum;
        found.maximum = higher ? value : found.maximum;
        found.maximum_at = higher ? slot : found.maximum_at;
        found.minimum = lower ? value : found.minimum;
        found.minimum_at = lower ? slot : found.minimum_at;
    };
    const auto takeEntry = [&found](const Summary &entry) {
        const bool higher = entry.maximum >= found.maximum;
        const bool lower = entry.minimum <= found.minimum;
        found.maximum = higher ? entry.maximum : found.maximum;
        found.maximum_at = higher ? entry.maximum_at : found.maximum_at;
        found.minimum = lower ? entry.minimum : found.minimum;
        found.minimum_at = lower ? entry.minimum_at : found.minimum_at;
    };
    qsizetype low = begin;
    qsizetype high = end;
    for (; low < high && low % FAN_OUT != 0; ++low)
        takeSlot(low);
    while (low < high && high % FAN_OUT != 0)
        takeSlot(--high);
    // Entries of level k cover 2^shift slots; shifts, not divisions, keep this fast.
    int shift = FAN_OUT_BITS;
    const qsizetype levels = qsizetype(m_levels.size());
    for (qsizetype level = 0; level < levels && low < high; ++level) {
        const std::vector<Summary> &entries = m_levels[level];
        const qsizetype unit = qsizetype(1) << shift;
        const qsizetype nextMask
            = level + 1 == levels ? 0 : (qsizetype(1) << (shift + FAN_OUT_BITS)) - 1;
        for (; low < high && (nextMask == 0 || (low & nextMask) != 0); low += unit)
            takeEntry(entries[low >> shift]);
        while (low < high && (high & nextMask) != 0) {
            high -= unit;
            takeEntry(entries[high >> shift]);
        }
        shift += FAN_OUT_BITS;
    }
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
