/*
 * Stores each slot's count as a three-byte little-endian distance above its block's base, in one
 * calloc'd array, with a 32-bit base per block. set writes the distance when it fits and otherwise
 * calls rebase. rebase either recentres the block's base or, when the block's counts span more
 * than three bytes hold, marks it WIDE and keeps its whole counts in m_wide until a later rebase
 * fits them again. Readers take the block's base first and branch on WIDE, and the range methods
 * read that base once, so their slots must share a block.
 */
#include "PackedCounts.h"

#include "Prefetch.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Zeroed memory for the distances of `capacity` slots and the byte a read of the
// last one takes beyond them. Large blocks come zeroed from the system untouched,
// so unused slots cost no memory.
quint8 *zeroedDistances(qsizetype capacity, int bytesPerSlot)
{
    // One byte beyond the slots because distance() reads four bytes, the last slot's fourth lying
    // past the array. Zeroed memory means unwritten slots read distance 0, which is count 0 under
    // a base of 0.
    void *memory = std::calloc(size_t(capacity) * size_t(bytesPerSlot) + 1, 1);
    if (memory == nullptr)
        throw std::bad_alloc();
    return static_cast<quint8 *>(memory);
}

} // namespace

PackedCounts::PackedCounts(qsizetype capacity)
    : m_capacity(capacity)
    , m_distances(zeroedDistances(capacity, DISTANCE_BYTES))
    , m_bases(size_t((capacity + BLOCK - 1) >> BLOCK_BITS), 0)
{ }

PackedCounts::PackedCounts(const PackedCounts &other)
    : m_capacity(other.m_capacity)
    , m_distances(zeroedDistances(other.m_capacity, DISTANCE_BYTES))
    , m_bases(other.m_bases)
    , m_wide(other.m_wide)
{
    std::memcpy(m_distances.get(), other.m_distances.get(), size_t(m_capacity) * DISTANCE_BYTES);
}

void PackedCounts::set(qsizetype slot, qint32 count)
{
    const qsizetype block = slot >> BLOCK_BITS;
    const qint32 base = m_bases[size_t(block)];
    if (base != WIDE) {
        const qint64 distance = qint64(count) - base;
        // E.g. with base 1000, count 1500 is stored as distance 500, while 900 gives -100 and
        // needs a rebase; a WIDE block always goes to rebase, which may pack it again.
        if (distance >= 0 && distance <= FARTHEST) {
            setDistance(slot, quint32(distance));
            return;
        }
    }
    rebase(block, slot, count);
}

void PackedCounts::resize(qsizetype capacity)
{
    if (capacity == m_capacity)
        return;
    if (capacity > m_capacity) {
        // Fresh memory rather than realloc, whose new part holds whatever was there.
        std::unique_ptr<quint8[], FreeDeleter> grown(zeroedDistances(capacity, DISTANCE_BYTES));
        std::memcpy(grown.get(), m_distances.get(), size_t(m_capacity) * DISTANCE_BYTES);
        m_distances = std::move(grown);
    } else {
        // Shrinking in place keeps the memory's first part where it is.
        void *shrunk = std::realloc(m_distances.get(), size_t(capacity) * DISTANCE_BYTES + 1);
        if (shrunk == nullptr)
            throw std::bad_alloc();
        // realloc has already freed or kept the old block, so the old pointer is released, not
        // freed, before the new one is taken.
        static_cast<void>(m_distances.release());
        m_distances.reset(static_cast<quint8 *>(shrunk));
    }
    m_capacity = capacity;
    // Added blocks get base 0; a packed last block that grows keeps its base, and its new zeroed
    // slots read as that base.
    m_bases.resize(size_t((capacity + BLOCK - 1) >> BLOCK_BITS), 0);
    m_bases.shrink_to_fit();
    std::erase_if(
        m_wide, [this](const auto &entry) { return entry.first >= qsizetype(m_bases.size()); });
}

void PackedCounts::move(qsizetype to, qsizetype from, qsizetype count)
{
    // Slot by slot, as a block's base may have to change for the counts it receives.
    if (to < from) {
        for (qsizetype index = 0; index < count; ++index)
            set(to + index, at(from + index));
    } else {
        for (qsizetype index = count - 1; index >= 0; --index)
            set(to + index, at(from + index));
    }
}

void PackedCounts::shift(qsizetype from, qsizetype end, qint32 offset)
{
    for (qsizetype first = from; first < end;) {
        const qsizetype block = first >> BLOCK_BITS;
        const qsizetype stop = std::min(blockEnd(block), end);
        // A block is whole when the range covers it up to blockEnd, the capacity for the last
        // block. E.g. slots 10 to 70 take 10–31 and 64–69 slot by slot and 32–63 as one block, a
        // packed one by moving its base alone.
        const bool whole = first == block << BLOCK_BITS && stop == blockEnd(block);
        qint32 &base = m_bases[size_t(block)];
        if (whole && base != WIDE) {
            base += offset;
        } else if (whole) {
            std::array<qint32, BLOCK> &counts = m_wide[block];
            for (qsizetype slot = first; slot < stop; ++slot)
                counts[size_t(slot - first)] += offset;
        } else {
            for (qsizetype slot = first; slot < stop; ++slot)
                set(slot, at(slot) + offset);
        }
        first = stop;
    }
}

void PackedCounts::takeExtremes(qsizetype from, qsizetype end, qint32 &low, qint32 &high) const
{
    if (from >= end)
        return;
    const qint32 base = m_bases[size_t(from >> BLOCK_BITS)];
    if (base == WIDE) {
        for (qsizetype slot = from; slot < end; ++slot) {
            low = std::min(low, wideAt(slot));
            high = std::max(high, wideAt(slot));
        }
        return;
    }
    quint32 nearest = FARTHEST;
    quint32 farthest = 0;
    for (qsizetype slot = from; slot < end; ++slot) {
        const quint32 distance = this->distance(slot);
        nearest = std::min(nearest, distance);
        farthest = std::max(farthest, distance);
    }
    // Distances are folded first and the base added once, since every slot in the range shares it.
    low = std::min(low, base + qint32(nearest));
    high = std::max(high, base + qint32(farthest));
}

qsizetype PackedCounts::find(qsizetype from, qsizetype end, qint32 count) const
{
    if (from >= end)
        return end;
    const qint32 base = m_bases[size_t(from >> BLOCK_BITS)];
    if (base == WIDE) {
        for (qsizetype slot = from; slot < end; ++slot) {
            if (wideAt(slot) == count)
                return slot;
        }
        return end;
    }
    const qint64 wanted = qint64(count) - base;
    // A count outside the base's reach can be in no slot of a packed block, so the scan is
    // skipped.
    if (wanted < 0 || wanted > FARTHEST)
        return end;
    for (qsizetype slot = from; slot < end; ++slot) {
        if (distance(slot) == quint32(wanted))
            return slot;
    }
    return end;
}

void PackedCounts::prefetch(qsizetype from, qsizetype end) const
{
    // The last slot's read takes a byte beyond it.
    prefetch_bytes(m_distances.get() + DISTANCE_BYTES * from, DISTANCE_BYTES * (end - from) + 1);
    __builtin_prefetch(&m_bases[size_t(from >> BLOCK_BITS)]);
}

void PackedCounts::setDistance(qsizetype slot, quint32 distance)
{
    quint8 *bytes = m_distances.get() + DISTANCE_BYTES * slot;
    // Low byte first, matching the little-endian read in distance(); the next slot's bytes stay
    // untouched.
    for (int byte = 0; byte < DISTANCE_BYTES; ++byte)
        bytes[byte] = quint8(distance >> (8 * byte));
}

qint32 PackedCounts::wideAt(qsizetype slot) const
{
    return m_wide.find(slot >> BLOCK_BITS)->second[size_t(slot & (BLOCK - 1))];
}

qsizetype PackedCounts::blockEnd(qsizetype block) const
{
    // The last block may be short: at capacity 100, block 3 ends at 100, not 128.
    return std::min((block + 1) << BLOCK_BITS, m_capacity);
}

void PackedCounts::rebase(qsizetype block, qsizetype slot, qint32 count)
{
    const qsizetype first = block << BLOCK_BITS;
    const qsizetype inBlock = blockEnd(block) - first;
    std::array<qint32, BLOCK> counts {};
    for (qsizetype index = 0; index < inBlock; ++index)
        counts[size_t(index)] = at(first + index);
    counts[size_t(slot - first)] = count;
    const auto [lowest, highest] = std::minmax_element(counts.cbegin(), counts.cbegin() + inBlock);
    // In 64 bits, as two 32-bit counts can lie further apart than a qint32 holds.
    const qint64 spread = qint64(*highest) - *lowest;
    if (spread > FARTHEST) {
        m_bases[size_t(block)] = WIDE;
        m_wide[block] = counts;
        return;
    }
    // Centred on the counts, so that counts drifting either way fit for long.
    const auto base = qint32(*lowest - (qint64(FARTHEST) - spread) / 2);
    // E.g. counts 100 to 200: spread 100, base = 100 - (16777215 - 100) / 2 = -8388457, so
    // distances run from 8388557 to 8388657, near the middle of their range.
    m_bases[size_t(block)] = base;
    m_wide.erase(block);
    for (qsizetype index = 0; index < inBlock; ++index)
        setDistance(first + index, quint32(counts[size_t(index)] - base));
}
