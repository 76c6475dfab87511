#pragma once

#include "FreeDeleter.h"

#include <QtEndian>
#include <QtGlobal>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

// The counts of a ring's slots in three bytes each: per block of BLOCK slots a base,
// and each slot's count as its distance above the base. A detector's counts span
// 24 bits, so a block's counts nearly always fit; a block whose counts lie further
// apart keeps them whole, aside, until they fit again.
//
// Every slot holds a count, whether the ring uses it or not: slots never written
// hold 0, or the base of a block that grew.
class PackedCounts
{
public:
    static constexpr int BLOCK_BITS = 5;
    static constexpr qsizetype BLOCK = qsizetype(1) << BLOCK_BITS;

    explicit PackedCounts(qsizetype capacity);
    PackedCounts(const PackedCounts &other);
    PackedCounts &operator=(const PackedCounts &) = delete;

    qint32 at(qsizetype slot) const
    {
        const qint32 base = m_bases[size_t(slot >> BLOCK_BITS)];
        return base == WIDE ? wideAt(slot) : base + qint32(distance(slot));
    }
    void set(qsizetype slot, qint32 count);
    // Keeps the counts of the slots below both capacities.
    void resize(qsizetype capacity);
    // Copies `count` slots from `from` on to `to` on, as memmove does.
    void move(qsizetype to, qsizetype from, qsizetype count);
    // Adds offset to the counts of the slots from `from` to `end` (excluded).
    void shift(qsizetype from, qsizetype end, qint32 offset);

    // The following take slots from `from` to `end` (excluded) within one block.
    // Folds the lowest and highest of their counts into low and high.
    void takeExtremes(qsizetype from, qsizetype end, qint32 &low, qint32 &high) const;
    // The first of the slots that holds count, or end.
    qsizetype find(qsizetype from, qsizetype end, qint32 count) const;
    // Asks the processor to fetch what reading the slots needs.
    void prefetch(qsizetype from, qsizetype end) const;

private:
    static constexpr int DISTANCE_BYTES = 3;
    static constexpr quint32 FARTHEST = (quint32(1) << (8 * DISTANCE_BYTES)) - 1;
    // The base of a block that keeps its counts whole; counts lie far above it.
    static constexpr qint32 WIDE = std::numeric_limits<qint32>::min();

    quint32 distance(qsizetype slot) const
    {
        // Four bytes read at once, the last of them the next slot's (or padding).
        quint32 word = 0;
        std::memcpy(&word, m_distances.get() + DISTANCE_BYTES * slot, sizeof(word));
        return qFromLittleEndian(word) & FARTHEST;
    }
    void setDistance(qsizetype slot, quint32 distance);
    qint32 wideAt(qsizetype slot) const;
    qsizetype blockEnd(qsizetype block) const;
    // Finds the block a base that fits its counts with count at slot, or keeps them whole.
    void rebase(qsizetype block, qsizetype slot, qint32 count);

    qsizetype m_capacity = 0;
    std::unique_ptr<quint8[], FreeDeleter> m_distances;
    std::vector<qint32> m_bases;
    std::unordered_map<qsizetype, std::array<qint32, BLOCK>> m_wide;
};
