#include "SignalBuffer.h"

#include <algorithm>
#include <new>

void SignalBuffer::Summary::include(const Summary &other)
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

void SignalBuffer::Summary::include(qint64 value, qsizetype slot)
{
    // Ties move to the later slot: in a ring that is usually the newer value,
    // which is overwritten last, so fewer rescans are needed.
    if (isEmpty() || value >= maximum) {
        maximum = value;
        maximum_at = slot;
    }
    if (minimum_at < 0 || value <= minimum) {
        minimum = value;
        minimum_at = slot;
    }
}

SignalBuffer::SignalBuffer(qsizetype capacity)
{
    Q_ASSERT(capacity > 0);
    allocate(capacity);
    rebuildSummaries();
}

void SignalBuffer::append(qint64 value)
{
    if (m_size < m_capacity) {
        const qsizetype slot = m_size++;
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
    qint64 *values = m_values.get();
    // A ring that has not wrapped starts at slot 0 already.
    std::rotate(values, values + m_start, values + m_size);
    m_start = 0;
    if (m_size > capacity) {
        std::copy(values + (m_size - capacity), values + m_size, values);
        m_size = capacity;
    }
    allocate(capacity);
    rebuildSummaries();
}

void SignalBuffer::shift(qint64 offset)
{
    qint64 *values = m_values.get();
    std::for_each(values, values + m_size, [offset](qint64 &value) { value += offset; });
    const auto shiftSummary = [offset](Summary &summary) {
        summary.minimum += offset;
        summary.maximum += offset;
    };
    std::for_each(m_blocks.begin(), m_blocks.end(), shiftSummary);
    std::for_each(m_groups.begin(), m_groups.end(), shiftSummary);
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
    m_capacity = capacity;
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
    const auto holds = [slot](const Summary &summary) {
        return summary.minimum_at == slot || summary.maximum_at == slot;
    };
    const qsizetype block = slot / BLOCK;
    const qsizetype group = block / GROUP;
    if (holds(m_blocks[block]))
        m_blocks[block] = scanSlots(block * BLOCK, usedEnd((block + 1) * BLOCK));
    else
        m_blocks[block].include(value, slot);
    if (holds(m_groups[group]))
        m_groups[group] = combined(m_blocks, group * GROUP, (group + 1) * GROUP);
    else
        m_groups[group].include(value, slot);
    if (holds(m_whole))
        m_whole = combined(m_groups, 0, qsizetype(m_groups.size()));
    else
        m_whole.include(value, slot);
}

SignalBuffer::Summary SignalBuffer::scanSlots(qsizetype begin, qsizetype end) const
{
    Summary found;
    for (qsizetype slot = begin; slot < end; ++slot)
        found.include(m_values[slot], slot);
    return found;
}

SignalBuffer::Summary SignalBuffer::combined(
    const std::vector<Summary> &summaries, qsizetype begin, qsizetype end)
{
    Summary found;
    const qsizetype stop = std::min(end, qsizetype(summaries.size()));
    for (qsizetype index = begin; index < stop; ++index)
        found.include(summaries[index]);
    return found;
}

SignalBuffer::Summary SignalBuffer::slotExtremes(qsizetype begin, qsizetype end) const
{
    constexpr qsizetype groupSlots = BLOCK * GROUP;
    Summary found;
    qsizetype slot = begin;
    while (slot < end) {
        if (slot % BLOCK != 0 || slot + BLOCK > end) {
            const qsizetype stop = std::min(end, (slot / BLOCK + 1) * BLOCK);
            found.include(scanSlots(slot, stop));
            slot = stop;
        } else if (slot % groupSlots == 0 && slot + groupSlots <= end) {
            found.include(m_groups[slot / groupSlots]);
            slot += groupSlots;
        } else {
            found.include(m_blocks[slot / BLOCK]);
            slot += BLOCK;
        }
    }
    return found;
}

void SignalBuffer::rebuildSummaries()
{
    const qsizetype blocks = (m_capacity + BLOCK - 1) / BLOCK;
    const qsizetype groups = (blocks + GROUP - 1) / GROUP;
    std::vector<Summary>(blocks).swap(m_blocks);
    std::vector<Summary>(groups).swap(m_groups);
    for (qsizetype block = 0; block * BLOCK < m_size; ++block)
        m_blocks[block] = scanSlots(block * BLOCK, usedEnd((block + 1) * BLOCK));
    for (qsizetype group = 0; group < groups; ++group)
        m_groups[group] = combined(m_blocks, group * GROUP, (group + 1) * GROUP);
    m_whole = combined(m_groups, 0, groups);
}
