/*
 * Runs a randomised model check on PackedCounts, which stores signed counts in blocks. A vector of
 * optional counts is the model: a slot is empty where its content is unspecified. Each of 400
 * rounds applies one operation chosen by the seeded generator: a whole ring of writes, a move, a
 * shift, a resize, or a single set. After each round every known slot is compared, and scans
 * (takeExtremes and find) within a block are checked. Smaller tests check that new slots read zero
 * and that counts at the edges of the detector range read back exactly.
 */
#include "StrictTest.h"
#include "models/data_models/PackedCounts.h"
#include "models/data_models/SignalBuffer.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The largest count magnitude the ring accepts. Shifts below are clamped to it.
constexpr qint32 LIMIT = qint32(SignalBuffer::VALUE_LIMIT);
// 0xFFFFFF is 16 777 215, the largest value that three bytes hold.
constexpr qint32 DETECTOR_LIMIT = 0xFFFFFF;

enum class Counts {
    // A steady light: a few hundred counts of noise.
    Noise,
    // Anything a detector may send, negative counts included.
    DetectorRange,
    // Anything the ring accepts.
    Limits,
    // A slow walk with sudden jumps, so that blocks must find new bases.
    Drift,
    // Mostly noise, now and then one count far away, so that blocks are kept whole
    // and then packed again.
    Outliers,
};

// Slots are compared where the model knows what they hold; a slot grown into holds
// whatever its block gives it until it is set.
using Model = std::vector<std::optional<qint32>>;

// Yields counts of one kind from the caller's generator. A single seed therefore drives both the
// counts and the choice of operations, and each row replays exactly.
class CountSource
{
public:
    CountSource(Counts kind, QRandomGenerator &random)
        : m_kind(kind)
        , m_random(random)
    { }

    qint32 next()
    {
        switch (m_kind) {
        case Counts::Noise:
            // Noise lies in 4700 to 5300.
            return 5'000 + m_random.bounded(-300, 301);
        case Counts::DetectorRange:
            return m_random.bounded(-DETECTOR_LIMIT, DETECTOR_LIMIT + 1);
        case Counts::Limits:
            return m_random.bounded(-LIMIT, LIMIT + 1);
        case Counts::Drift:
            // One step in 20 jumps by up to 2^24 either way, the others by up to 2^18. The walk is
            // then clamped to half the limit on each side.
            m_walk += m_random.bounded(20) == 0 ? m_random.bounded(-(1 << 24), 1 << 24)
                                                : m_random.bounded(-(1 << 18), 1 << 18);
            m_walk = std::clamp(m_walk, -LIMIT / 2, LIMIT / 2);
            return m_walk;
        case Counts::Outliers:
            if (m_random.bounded(50) == 0)
                return m_random.bounded(2) == 0 ? -LIMIT / 2 : LIMIT / 2;
            return 1'000 + m_random.bounded(-100, 101);
        }
        // Reached only if m_kind holds a value outside the enumerators.
        return 0;
    }

private:
    Counts m_kind;
    // Held by reference, so the source must not outlive the generator it was given.
    QRandomGenerator &m_random;
    qint32 m_walk = 0;
};

// Slots the model marks unknown are skipped, since a grown slot may hold anything until it is set.
void compareAll(const PackedCounts &counts, const Model &model)
{
    for (qsizetype slot = 0; slot < qsizetype(model.size()); ++slot) {
        if (model[size_t(slot)])
            QCOMPARE(counts.at(slot), *model[size_t(slot)]);
    }
}

// The scans of a random stretch within a block, where the model knows every slot.
void compareScans(const PackedCounts &counts, const Model &model, QRandomGenerator &random)
{
    const auto capacity = qsizetype(model.size());
    const qsizetype from = random.bounded(capacity);
    // The end of the block that holds from, or the capacity if that comes first. The stretch
    // [from, end) therefore never crosses a block boundary.
    const qsizetype blockEnd
        = std::min(capacity, (from / PackedCounts::BLOCK + 1) * PackedCounts::BLOCK);
    // end lies between from + 1 and blockEnd, so at least one slot is scanned.
    const qsizetype end = from + 1 + random.bounded(blockEnd - from);
    std::vector<qint32> known;
    for (qsizetype slot = from; slot < end; ++slot) {
        // Any unknown slot abandons this scan, because its true content cannot be predicted.
        if (!model[size_t(slot)])
            return;
        known.push_back(*model[size_t(slot)]);
    }
    // low and high start at the opposite extremes, so only what takeExtremes folds in decides
    // them.
    qint32 low = std::numeric_limits<qint32>::max();
    qint32 high = std::numeric_limits<qint32>::min();
    counts.takeExtremes(from, end, low, high);
    QCOMPARE(low, *std::min_element(known.cbegin(), known.cend()));
    QCOMPARE(high, *std::max_element(known.cbegin(), known.cend()));
    // wanted is either a count in the stretch or front + 1, which may be absent. When it is
    // absent, std::find gives known's end, so find must return end.
    const qint32 wanted = random.bounded(2) == 0
        ? known[size_t(random.bounded(qsizetype(known.size())))]
        : known.front() + 1;
    const auto found = std::find(known.cbegin(), known.cend(), wanted);
    QCOMPARE(counts.find(from, end, wanted), from + (found - known.cbegin()));
}

} // namespace

class TestPackedCounts : public StrictTest
{
    Q_OBJECT

private slots:
    void agreesWithPlainCounts_data();
    void agreesWithPlainCounts();
    void freshSlotsHoldZero();
    void countsAcrossTheDetectorsRangeReadBackExactly();
};

void TestPackedCounts::agreesWithPlainCounts_data()
{
    QTest::addColumn<qsizetype>("capacity");
    QTest::addColumn<Counts>("kind");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("noise, one slot") << qsizetype(1) << Counts::Noise << 1u;
    QTest::newRow("noise, partial last block") << qsizetype(1000) << Counts::Noise << 2u;
    QTest::newRow("detector range") << qsizetype(333) << Counts::DetectorRange << 3u;
    QTest::newRow("limits") << qsizetype(256) << Counts::Limits << 4u;
    QTest::newRow("drift") << qsizetype(517) << Counts::Drift << 5u;
    QTest::newRow("outliers") << qsizetype(640) << Counts::Outliers << 6u;
    QTest::newRow("outliers, one block less one") << qsizetype(31) << Counts::Outliers << 7u;
}

void TestPackedCounts::agreesWithPlainCounts()
{
    QFETCH(qsizetype, capacity);
    QFETCH(Counts, kind);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    CountSource source(kind, random);
    PackedCounts counts(capacity);
    Model model(size_t(capacity), 0);
    qsizetype ring = 0;

    for (int round = 0; round < 400; ++round) {
        const auto size = qsizetype(model.size());
        // Cases 0 to 3 each take one round in eight. The default single set takes the other half
        // of the rounds.
        switch (random.bounded(8)) {
        case 0: {
            // Another ring's worth, slot after slot, as readings arrive.
            for (qsizetype count = 0; count < size; ++count, ring = (ring + 1) % size) {
                const qint32 next = source.next();
                counts.set(ring, next);
                model[size_t(ring)] = next;
            }
            break;
        }
        case 1: {
            // count may be the whole size. from and to then range over what still fits, and the
            // two stretches may overlap.
            const qsizetype count = random.bounded(size + 1);
            const qsizetype from = random.bounded(size - count + 1);
            const qsizetype to = random.bounded(size - count + 1);
            counts.move(to, from, count);
            // The source is copied out before it is written back, so overlapping moves are
            // expected to behave as a copy through a buffer. Note that move takes the destination
            // first.
            const Model moved(model.begin() + from, model.begin() + from + count);
            std::copy(moved.cbegin(), moved.cend(), model.begin() + to);
            break;
        }
        case 2: {
            const qsizetype from = random.bounded(size);
            const qsizetype end = from + 1 + random.bounded(size - from);
            // low and high start reversed, so a stretch with no known slot leaves the clamp wide.
            qint32 low = LIMIT;
            qint32 high = -LIMIT;
            for (qsizetype slot = from; slot < end; ++slot) {
                if (model[size_t(slot)]) {
                    low = std::min(low, *model[size_t(slot)]);
                    high = std::max(high, *model[size_t(slot)]);
                }
            }
            // As the ring allows: every count stays within its limits.
            const qint32 offset
                = std::clamp(random.bounded(-(1 << 22), 1 << 22), -LIMIT - low, LIMIT - high);
            counts.shift(from, end, offset);
            // Unknown slots are shifted as well, but the model leaves them unknown.
            for (qsizetype slot = from; slot < end; ++slot) {
                if (model[size_t(slot)])
                    *model[size_t(slot)] += offset;
            }
            break;
        }
        case 3: {
            const qsizetype resized
                = std::max<qsizetype>(1, capacity / 2 + random.bounded(capacity + 1));
            counts.resize(resized);
            model.resize(size_t(resized), std::nullopt);
            ring %= resized;
            break;
        }
        default: {
            const qsizetype slot = random.bounded(size);
            const qint32 next = source.next();
            counts.set(slot, next);
            model[size_t(slot)] = next;
            break;
        }
        }
        compareAll(counts, model);
        for (int scan = 0; scan < 8; ++scan)
            compareScans(counts, model, random);
        // A QCOMPARE inside a helper returns only from that helper. This check stops the loop at
        // the first failure and names its round.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after round %1").arg(round)));
        // Every 50 rounds, a copy must hold the same counts.
        if (round % 50 == 0) {
            const PackedCounts copy(counts);
            compareAll(copy, model);
        }
    }
}

void TestPackedCounts::freshSlotsHoldZero()
{
    PackedCounts counts(100);
    counts.set(99, -DETECTOR_LIMIT);
    // Slots 0 to 98 were never set and slots from 128 on are new, so all of them read 0. Slots 100
    // to 127 are left unchecked.
    counts.resize(1000);
    for (qsizetype slot = 0; slot < 99; ++slot)
        QCOMPARE(counts.at(slot), 0);
    for (qsizetype slot = 128; slot < 1000; ++slot)
        QCOMPARE(counts.at(slot), 0);
    QCOMPARE(counts.at(99), -DETECTOR_LIMIT);
}

void TestPackedCounts::countsAcrossTheDetectorsRangeReadBackExactly()
{
    // A block from the darkest to the brightest count fits its three bytes a count
    // exactly; one count further does not, and the block is kept whole.
    PackedCounts counts(64);
    for (qsizetype slot = 0; slot < 32; ++slot)
        counts.set(slot, slot % 2 == 0 ? 0 : DETECTOR_LIMIT);
    counts.set(32, -1);
    counts.set(33, DETECTOR_LIMIT);
    for (qsizetype slot = 0; slot < 32; ++slot)
        QCOMPARE(counts.at(slot), slot % 2 == 0 ? 0 : DETECTOR_LIMIT);
    QCOMPARE(counts.at(32), -1);
    QCOMPARE(counts.at(33), DETECTOR_LIMIT);
    QCOMPARE(counts.at(34), 0);
}

QTEST_MAIN(TestPackedCounts)
#include "tst_packedcounts.moc"
