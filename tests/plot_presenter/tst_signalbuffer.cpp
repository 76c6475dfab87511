/*
 * Tests SignalBuffer, a ring of signed counts with arrival times, against NaiveRing, a plain model
 * built on deques. Seeded random runs of appends, bursts, resizes, shifts and clears go to both
 * the ring and the model. After each run, compareWith and compareStatistics check contents,
 * extremes, ranged extremes, times, time lookups and StretchStatistics against the model and
 * against DirectStatistics. The remaining tests pin down single cases: shrinking and growing,
 * copies, shift, clear, the shift time of a ring of nearly ten million, exact sums at VALUE_LIMIT,
 * refused input, and the helper figures of tiny stretches.
 */
#include "StrictTest.h"
#include "models/data_models/SignalBuffer.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

namespace {

// The plain model the ring must agree with.
struct NaiveRing
{
    explicit NaiveRing(qsizetype capacity)
        : capacity(capacity)
    { }

    // Times are kept relative to the first reading into an empty ring; arrivals 1000 then 1010
    // give times 0 and 10. Past capacity, the oldest reading is dropped, so the front is always
    // the oldest.
    void append(qint64 value, qint64 arrival)
    {
        if (values.empty())
            epoch = arrival;
        values.push_back(value);
        times.push_back(arrival - epoch);
        if (qsizetype(values.size()) > capacity) {
            values.pop_front();
            times.pop_front();
        }
    }

    // Shrinking drops the oldest readings; growing keeps them all.
    void setCapacity(qsizetype newCapacity)
    {
        capacity = newCapacity;
        while (qsizetype(values.size()) > capacity) {
            values.pop_front();
            times.pop_front();
        }
    }

    // epoch is left as it is, but the next append sees an empty ring and sets it again.
    void clear()
    {
        values.clear();
        times.clear();
    }

    qsizetype capacity;
    std::deque<qint64> values;
    // Milliseconds since the first reading into the empty ring.
    std::deque<qint64> times;
    // Arrival of the first reading since the ring was last empty.
    qint64 epoch = 0;
};

constexpr SignalBuffer::Append KEPT = SignalBuffer::Append::Kept;

// The order matters: agreesWithPlainModel casts random numbers 0 to 4 to these steps.
enum class Step { Append, Burst, Resize, Shift, Clear };

// Compares everything the ring offers with the model, including the extremes of
// ranges that start and end anywhere, across the wrap-around.
void compareWith(const SignalBuffer &buffer, const NaiveRing &model, QRandomGenerator &random)
{
    QCOMPARE(buffer.size(), qsizetype(model.values.size()));
    QCOMPARE(buffer.capacity(), model.capacity);
    for (qsizetype index = 0; index < buffer.size(); ++index)
        QCOMPARE(buffer.at(index), model.values[index]);
    if (model.values.empty())
        return;
    // Whole-ring extremes are checked before the ranged ones.
    const auto [low, high] = std::minmax_element(model.values.begin(), model.values.end());
    QCOMPARE(buffer.maximum(), *high);
    QCOMPARE(buffer.minimum(), *low);

    // Twenty random inclusive ranges; after the swap first <= last, and first == last is possible.
    for (int range = 0; range < 20; ++range) {
        qsizetype first = random.bounded(buffer.size());
        qsizetype last = random.bounded(buffer.size());
        if (first > last)
            std::swap(first, last);
        const auto begin = model.values.begin() + first;
        const auto end = model.values.begin() + last + 1;
        const SignalBuffer::Extremes found = buffer.extremes(first, last);
        QCOMPARE(found.minimum, *std::min_element(begin, end));
        QCOMPARE(found.maximum, *std::max_element(begin, end));
        // With ties, any position holding the extreme is accepted here, so only the range and the
        // value at that position are checked.
        QVERIFY(found.minimum_at >= first && found.minimum_at <= last);
        QVERIFY(found.maximum_at >= first && found.maximum_at <= last);
        QCOMPARE(buffer.at(found.minimum_at), found.minimum);
        QCOMPARE(buffer.at(found.maximum_at), found.maximum);
    }
}

// What a stretch of the model amounts to, computed directly, in two passes.
struct DirectStatistics
{
    // The sum is exact in qint64, and the mean and variance come from a second pass in long double
    // around the mean, which holds precision that a one-pass formula can lose.
    DirectStatistics(const NaiveRing &model, qsizetype first, qsizetype last)
    {
        const auto begin = model.values.begin() + first;
        const auto end = model.values.begin() + last + 1;
        count = last - first + 1;
        for (auto value = begin; value != end; ++value) {
            sum += *value;
            sum_of_squares += SquareSum(*value * *value);
        }
        // min_element and max_element return the earliest of tied positions, and compareStatistics
        // expects statistics to do the same.
        minimum_at = first + (std::min_element(begin, end) - begin);
        maximum_at = first + (std::max_element(begin, end) - begin);
        mean = static_cast<long double>(sum) / count;
        long double squares = 0;
        for (auto value = begin; value != end; ++value)
            squares += (*value - mean) * (*value - mean);
        // Divides by count - 1; a single reading gets 0 here, and the helpers it is compared with
        // are skipped for that case.
        variance = count > 1 ? squares / (count - 1) : 0;
    }

    qsizetype count = 0;
    qint64 sum = 0;
    SquareSum sum_of_squares = 0;
    qsizetype minimum_at = -1;
    qsizetype maximum_at = -1;
    long double mean = 0;
    long double variance = 0;
};

bool near(double found, long double expected)
{
    // Tolerance is relative, with a floor of 1e-9 absolute: an expected 0.5 allows 1e-9, while 1e6
    // allows 1e-3.
    const long double scale = std::max<long double>(1, std::fabs(expected));
    return std::fabs(found - expected) <= 1e-9L * scale;
}

// Checks the statistics of positions first to last against the model.
void compareStatistics(
    const SignalBuffer &buffer, const NaiveRing &model, qsizetype first, qsizetype last)
{
    const StretchStatistics found = buffer.statistics(first, last);
    const DirectStatistics expected(model, first, last);
    const QString where = QStringLiteral("positions %1 to %2").arg(first).arg(last);
    // Counts, sums and extreme positions must match exactly; only the derived floating-point
    // figures get a tolerance.
    QVERIFY2(found.count == expected.count, qPrintable(where));
    QVERIFY2(found.sum == expected.sum, qPrintable(where));
    QVERIFY2(found.sum_of_squares == expected.sum_of_squares, qPrintable(where));
    QVERIFY2(found.minimum_at == expected.minimum_at, qPrintable(where));
    QVERIFY2(found.maximum_at == expected.maximum_at, qPrintable(where));
    QCOMPARE(found.minimum, model.values[size_t(expected.minimum_at)]);
    QCOMPARE(found.maximum, model.values[size_t(expected.maximum_at)]);
    // first_time and last_time are the model's times at the ends of the stretch, relative to its
    // epoch.
    QCOMPARE(found.first_time, model.times[size_t(first)]);
    QCOMPARE(found.last_time, model.times[size_t(last)]);
    QVERIFY2(near(found.mean(), expected.mean), qPrintable(where));
    // A single reading has no variance, so the figures built on it are not compared.
    if (expected.count < 2)
        return;
    QVERIFY2(near(found.variance(), expected.variance), qPrintable(where));
    QVERIFY2(near(found.standardDeviation(), std::sqrt(expected.variance)), qPrintable(where));
    QVERIFY2(near(found.standardError(), std::sqrt(expected.variance / expected.count)),
        qPrintable(where));
    // The ratio divides by the mean, so a stretch summing to zero is skipped.
    if (expected.sum != 0)
        QVERIFY2(
            near(found.varianceToMean(), expected.variance / expected.mean), qPrintable(where));
}

enum class Timing { Fast, SteadySlow, Gaps, Irregular };

// Milliseconds between two readings.
qint64 nextStep(Timing timing, QRandomGenerator &random)
{
    // Fast gives 0 to 2 ms, so equal arrival times occur; SteadySlow gives 295 to 305, and
    // Irregular gives 0 to 999.
    switch (timing) {
    case Timing::Fast:
        return random.bounded(3);
    case Timing::SteadySlow:
        return 300 + random.bounded(-5, 6);
    case Timing::Gaps: {
        // Past one byte, past 16 bits, days, and past 32 bits.
        static constexpr std::array<qint64, 4> gaps { 200, 70'000, 3 * 86'400'000LL,
            60 * 86'400'000LL };
        // About one step in 50 is one of the large gaps; the rest are 0 to 19 ms.
        if (random.bounded(50) == 0)
            return gaps[size_t(random.bounded(int(gaps.size())))];
        return random.bounded(20);
    }
    case Timing::Irregular:
        return random.bounded(1000);
    }
    // Reached only for a value outside the enum.
    return 0;
}

} // namespace

class TestSignalBuffer : public StrictTest
{
    Q_OBJECT

private slots:
    void keepsNewestInOrder();
    void agreesWithPlainModel_data();
    void agreesWithPlainModel();
    void shrinkingKeepsNewestGrowingLosesNone();
    void copyHoldsWhatTheOriginalHeldAndStaysApart();
    void shiftMovesEveryValueAndExtreme();
    void clearKeepsCapacity();
    void largestRingShiftsQuickly();
    void statisticsAgreeWithDirectComputation_data();
    void statisticsAgreeWithDirectComputation();
    void timesFollowTheirReadingsThroughLengthChanges();
    void sumsStayExactAtTheLimits();
    void refusesWhatItCannotHold();
    void helpersOfSmallStretches_data();
    void helpersOfSmallStretches();
};

void TestSignalBuffer::keepsNewestInOrder()
{
    SignalBuffer buffer(10);
    // Fifteen readings into a ring of 10 keep readings 6 to 15 in order.
    for (qint64 count = 1; count <= 15; ++count)
        QCOMPARE(buffer.append(count, count), KEPT);

    QCOMPARE(buffer.size(), 10);
    for (qsizetype index = 0; index < 10; ++index)
        QCOMPARE(buffer.at(index), qint64(index + 6));
    QCOMPARE(buffer.minimum(), 6);
    QCOMPARE(buffer.maximum(), 15);
}

void TestSignalBuffer::agreesWithPlainModel_data()
{
    QTest::addColumn<qsizetype>("capacity");
    QTest::addColumn<qint64>("spread");
    QTest::addColumn<quint32>("seed");

    // Capacities around the sizes of the levels of extremes (32, 1024, 32768
    // slots), and value spreads from constant (every value a tie) to wide.
    QTest::newRow("tiny, wide") << qsizetype(1) << qint64(1000) << 1u;
    QTest::newRow("one block less one") << qsizetype(31) << qint64(50) << 2u;
    QTest::newRow("one block") << qsizetype(32) << qint64(3) << 3u;
    QTest::newRow("odd size, constant") << qsizetype(1000) << qint64(0) << 4u;
    QTest::newRow("odd size, two values") << qsizetype(777) << qint64(1) << 5u;
    QTest::newRow("one past a second-level entry") << qsizetype(1025) << qint64(500) << 6u;
    QTest::newRow("three levels") << qsizetype(70000) << qint64(1'000'000) << 7u;
    QTest::newRow("third-level boundary") << qsizetype(32768) << qint64(20) << 8u;
    // Counts further apart than a block packs: kept whole, and packed again.
    QTest::newRow("detector's whole range") << qsizetype(2000) << qint64(0xFFFFFF) << 9u;
    QTest::newRow("half the limits") << qsizetype(1500) << SignalBuffer::VALUE_LIMIT / 2 << 10u;
}

void TestSignalBuffer::agreesWithPlainModel()
{
    QFETCH(qsizetype, capacity);
    QFETCH(qint64, spread);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    SignalBuffer buffer(capacity);
    NaiveRing model(capacity);
    const auto value
        = [&random, spread] { return spread == 0 ? 7 : random.bounded(2 * spread + 1) - spread; };
    qint64 clock = 0;
    const auto append = [&](qint64 next) {
        // The clock advances 0 to 2 ms, so equal times are appended too.
        clock += random.bounded(3);
        QCOMPARE(buffer.append(next, clock), KEPT);
        model.append(next, clock);
    };

    for (int round = 0; round < 60; ++round) {
        // Six times in ten the step is Append; otherwise bounded(1, 5) gives 1 to 4, one of Burst,
        // Resize, Shift or Clear.
        const auto step = static_cast<Step>(random.bounded(10) < 6 ? 0 : random.bounded(1, 5));
        switch (step) {
        case Step::Append:
            for (int count = random.bounded(1, 40); count > 0; --count)
                append(value());
            break;
        case Step::Burst:
            // Enough to wrap the ring at least once.
            for (qsizetype count = capacity + random.bounded(int(capacity) + 1); count > 0; --count)
                append(value());
            break;
        case Step::Resize: {
            const qsizetype newCapacity
                = std::max<qsizetype>(1, capacity / 2 + random.bounded(int(capacity) + 1));
            buffer.setCapacity(newCapacity);
            model.setCapacity(newCapacity);
            break;
        }
        case Step::Shift: {
            // Offsets of -1000 to 1000; every shift here is expected to succeed.
            const qint64 offset = random.bounded(2001) - 1000;
            QVERIFY(buffer.shift(offset));
            for (qint64 &entry : model.values)
                entry += offset;
            break;
        }
        case Step::Clear:
            // Clears only one time in four, so most rounds keep readings.
            if (random.bounded(4) == 0) {
                buffer.clear();
                model.clear();
            }
            break;
        }
        compareWith(buffer, model, random);
        // A failing QCOMPARE inside the append lambda returns only from the lambda, so the round
        // is checked here and named in the failure.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after round %1").arg(round)));
    }
}

void TestSignalBuffer::shrinkingKeepsNewestGrowingLosesNone()
{
    SignalBuffer buffer(1000);
    // 1500 readings into 1000 slots keep readings 500 to 1499, whose values are three times their
    // number.
    for (qint64 count = 0; count < 1500; ++count)
        QCOMPARE(buffer.append(count * 3, count), KEPT);

    // Shrinking to 10 keeps readings 1490 to 1499.
    buffer.setCapacity(10);
    QCOMPARE(buffer.size(), 10);
    QCOMPARE(buffer.at(0), qint64(1490 * 3));
    QCOMPARE(buffer.at(9), qint64(1499 * 3));

    // Growing adds room but no readings; the next append lands after the ten kept ones.
    buffer.setCapacity(5000);
    QCOMPARE(buffer.size(), 10);
    QCOMPARE(buffer.capacity(), 5000);
    QCOMPARE(buffer.at(0), qint64(1490 * 3));
    QCOMPARE(buffer.append(-1, 1500), KEPT);
    QCOMPARE(buffer.size(), 11);
    QCOMPARE(buffer.at(10), -1);
    QCOMPARE(buffer.minimum(), -1);
    QCOMPARE(buffer.maximum(), qint64(1499 * 3));
}

void TestSignalBuffer::copyHoldsWhatTheOriginalHeldAndStaysApart()
{
    // Wrapped, with a time step too large for one byte and a stretch of extremes.
    SignalBuffer original(700);
    qint64 clock = 0;
    for (qint64 count = 0; count < 2000; ++count) {
        // Steps of 1 to 3 ms, plus one jump of 100000 ms at reading 1500.
        clock += count == 1500 ? 100000 : 1 + count % 3;
        // Values run from -500 to 499.
        QCOMPARE(original.append((count * 7919) % 1000 - 500, clock), KEPT);
    }
    const SignalBuffer copy(original);
    // The original is changed after the copy, so the copy must not see the 9999.
    QCOMPARE(original.append(9999, clock + 1), KEPT);

    QCOMPARE(copy.size(), 700);
    // 2000 readings through 700 slots: the first kept sequence is 2000 - 700 = 1300, and one more
    // append makes it 1301.
    QCOMPARE(copy.firstSequence(), 1300);
    // rebuilt replays the same readings, giving a ring to hold the copy against position by
    // position.
    SignalBuffer rebuilt(700);
    qint64 again = 0;
    for (qint64 count = 0; count < 2000; ++count) {
        again += count == 1500 ? 100000 : 1 + count % 3;
        QCOMPARE(rebuilt.append((count * 7919) % 1000 - 500, again), KEPT);
    }
    for (qsizetype position = 0; position < copy.size(); ++position) {
        QCOMPARE(copy.at(position), rebuilt.at(position));
        QCOMPARE(copy.timeAt(position), rebuilt.timeAt(position));
    }
    QCOMPARE(copy.minimum(), rebuilt.minimum());
    QCOMPARE(copy.maximum(), rebuilt.maximum());
    const StretchStatistics copied = copy.statistics(17, 650);
    const StretchStatistics direct = rebuilt.statistics(17, 650);
    QCOMPARE(copied.count, direct.count);
    QCOMPARE(copied.mean(), direct.mean());
    QCOMPARE(copied.variance(), direct.variance());
    // The original went on without it.
    QCOMPARE(original.maximum(), 9999);
    QCOMPARE(original.firstSequence(), 1301);
}

void TestSignalBuffer::shiftMovesEveryValueAndExtreme()
{
    SignalBuffer buffer(2);
    QCOMPARE(buffer.append(100, 0), KEPT);
    QCOMPARE(buffer.append(120, 0), KEPT);

    // 100 and 120 shifted by -120 become -20 and 0, and the extremes move with them.
    QVERIFY(buffer.shift(-120));
    QCOMPARE(buffer.at(0), -20);
    QCOMPARE(buffer.at(1), 0);
    QCOMPARE(buffer.minimum(), -20);
    QCOMPARE(buffer.maximum(), 0);

    // Shifting back restores the original counts.
    QVERIFY(buffer.shift(120));
    QCOMPARE(buffer.at(0), 100);
    QCOMPARE(buffer.at(1), 120);
}

void TestSignalBuffer::clearKeepsCapacity()
{
    SignalBuffer buffer(300);
    for (qint64 count = 0; count < 600; ++count)
        QCOMPARE(buffer.append(count, count), KEPT);

    buffer.clear();
    QVERIFY(buffer.isEmpty());
    // Clearing empties the ring but leaves its capacity of 300.
    QCOMPARE(buffer.capacity(), 300);

    QCOMPARE(buffer.append(-5, 700), KEPT);
    QCOMPARE(buffer.append(4, 700), KEPT);
    QCOMPARE(buffer.at(0), -5);
    // The extremes come only from readings after the clear; the earlier 0 to 599 play no part.
    QCOMPARE(buffer.minimum(), -5);
    QCOMPARE(buffer.maximum(), 4);
}

void TestSignalBuffer::largestRingShiftsQuickly()
{
    constexpr qsizetype capacity = 9'999'999;
    SignalBuffer buffer(capacity);
    // 12345 readings past capacity wrap the ring, and count % 100'003 puts every value 0 to
    // 100'002 inside it.
    for (qsizetype count = 0; count < capacity + 12345; ++count)
        QCOMPARE(buffer.append(count % 100'003, count / 10), KEPT);
    QCOMPARE(buffer.size(), capacity);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(buffer.shift(-50));
    const qint64 elapsed = clock.elapsed();

    // Far above what the shift needs, even on a loaded machine.
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    QCOMPARE(buffer.maximum(), 100'002 - 50);
    QCOMPARE(buffer.minimum(), -50);
    // Position 0 holds reading 12345 once the first 12345 readings are dropped.
    QCOMPARE(buffer.at(0), qint64(12345 % 100'003) - 50);
}

void TestSignalBuffer::statisticsAgreeWithDirectComputation_data()
{
    QTest::addColumn<qsizetype>("capacity");
    QTest::addColumn<Timing>("timing");
    QTest::addColumn<qint64>("spread");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("fast, full range of counts")
        << qsizetype(1000) << Timing::Fast << qint64(16'777'215) << 11u;
    QTest::newRow("steady and slow, many ties")
        << qsizetype(777) << Timing::SteadySlow << qint64(3) << 12u;
    QTest::newRow("gaps of every size") << qsizetype(1000) << Timing::Gaps << qint64(5000) << 13u;
    QTest::newRow("irregular") << qsizetype(500) << Timing::Irregular << qint64(100) << 14u;
    QTest::newRow("three levels, gaps")
        << qsizetype(40000) << Timing::Gaps << qint64(1'000'000) << 15u;
}

void TestSignalBuffer::statisticsAgreeWithDirectComputation()
{
    QFETCH(qsizetype, capacity);
    QFETCH(Timing, timing);
    QFETCH(qint64, spread);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    SignalBuffer buffer(capacity);
    NaiveRing model(capacity);
    // The clock starts away from 0, so the times checked are offsets from the first arrival, not
    // absolute ones.
    qint64 clock = 123'456;
    // The offset currently applied by shift; new counts subtract it, so they match the readings
    // already shifted.
    qint64 zero = 0;
    const auto append = [&] {
        clock += nextStep(timing, random);
        const qint64 next = 4'000 + random.bounded(spread + 1) - zero;
        QCOMPARE(buffer.append(next, clock), KEPT);
        model.append(next, clock);
    };
    const auto shift = [&](qint64 offset) {
        QVERIFY(buffer.shift(offset));
        for (qint64 &entry : model.values)
            entry += offset;
    };

    for (int round = 0; round < 40; ++round) {
        // 0 to 2 burst (3 in 8), 3 resizes, 4 toggles the zeroing, 5 clears one time in three, and
        // 6 or 7 append a few readings.
        switch (random.bounded(8)) {
        case 0:
        case 1:
        case 2:
            // Wraps the ring at least once.
            for (qsizetype count = capacity + random.bounded(int(capacity)); count > 0; --count)
                append();
            break;
        case 3: {
            const qsizetype length
                = std::max<qsizetype>(10, model.capacity / 2 + random.bounded(int(capacity)));
            buffer.setCapacity(length);
            model.setCapacity(length);
            break;
        }
        case 4:
            // Zeroing against the latest count, or back.
            if (zero == 0 && !model.values.empty()) {
                zero = model.values.back();
                shift(-zero);
            } else if (zero != 0) {
                shift(zero);
                zero = 0;
            }
            break;
        case 5:
            if (random.bounded(3) == 0) {
                buffer.clear();
                model.clear();
                zero = 0;
            }
            break;
        default:
            for (int count = random.bounded(1, 100); count > 0; --count)
                append();
        }
        // A QCOMPARE that fails inside a lambda only leaves the lambda, so the test stops here.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(buffer.size(), qsizetype(model.values.size()));
        if (model.values.empty())
            continue;

        for (qsizetype position = 0; position < buffer.size(); ++position)
            QCOMPARE(buffer.timeAt(position), model.times[size_t(position)]);
        for (int probe = 0; probe < 20; ++probe) {
            // Probe times run from -1 to one past the last time, covering before the first reading
            // and after the last.
            const qint64 time = random.bounded(model.times.back() + 2) - 1;
            // positionOfTime must give the first position whose time is not below the probe, or
            // the size when none is.
            const auto expected = std::lower_bound(model.times.begin(), model.times.end(), time)
                - model.times.begin();
            QCOMPARE(buffer.positionOfTime(time), qsizetype(expected));
        }
        const qsizetype size = buffer.size();
        compareStatistics(buffer, model, 0, size - 1);
        for (int range = 0; range < 30; ++range) {
            qsizetype first = random.bounded(size);
            // Every tenth range is a single position.
            qsizetype last = range % 10 == 0 ? first : random.bounded(size);
            if (first > last)
                std::swap(first, last);
            compareStatistics(buffer, model, first, last);
        }
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after round %1").arg(round)));
    }
}

void TestSignalBuffer::timesFollowTheirReadingsThroughLengthChanges()
{
    // Readings 0 to 249, 10 ms apart, through a ring of 100: it holds 150 to 249.
    SignalBuffer buffer(100);
    constexpr qint64 started = 1'000'000;
    for (qint64 reading = 0; reading < 250; ++reading)
        QCOMPARE(buffer.append(reading, started + 10 * reading), KEPT);
    // Times stay relative to reading 0 even after it has left the ring: reading 150 arrived 1500
    // ms after it.
    QCOMPARE(buffer.timeAt(0), 1500);
    QCOMPARE(buffer.timeAt(99), 2490);

    // Shrinking to 30 keeps readings 220 to 249, with their times unchanged.
    buffer.setCapacity(30);
    QCOMPARE(buffer.at(0), 220);
    QCOMPARE(buffer.timeAt(0), 2200);
    QCOMPARE(buffer.timeAt(29), 2490);

    buffer.setCapacity(500);
    // Shifting moves counts only; the times checked below are untouched.
    QVERIFY(buffer.shift(-100));
    // A jump of 65 s after the last reading gives a time of 67'500.
    QCOMPARE(buffer.append(7, started + 2500 + 65'000), KEPT);
    QCOMPARE(buffer.size(), 31);
    QCOMPARE(buffer.timeAt(0), 2200);
    QCOMPARE(buffer.timeAt(29), 2490);
    QCOMPARE(buffer.timeAt(30), 67'500);
    // 2205 falls between 2200 and 2210, so the first time not below it is at position 1; 70'000
    // lies past every reading and gives the size, 31.
    QCOMPARE(buffer.positionOfTime(2205), 1);
    QCOMPARE(buffer.positionOfTime(2490), 29);
    QCOMPARE(buffer.positionOfTime(2491), 30);
    QCOMPARE(buffer.positionOfTime(70'000), 31);

    // The clock starts again with the first reading after clearing.
    buffer.clear();
    QCOMPARE(buffer.append(5, started + 9'999'999), KEPT);
    QCOMPARE(buffer.append(6, started + 10'000'004), KEPT);
    // The first reading after clearing becomes time 0, and the next lies 5 ms later.
    QCOMPARE(buffer.timeAt(0), 0);
    QCOMPARE(buffer.timeAt(1), 5);
}

void TestSignalBuffer::sumsStayExactAtTheLimits()
{
    // Squares of counts at the limit overflow 64 bits in upper blocks and in the
    // whole; neighbouring values make a variance that plain floating-point sums lose
    // entirely.
    constexpr qint64 limit = SignalBuffer::VALUE_LIMIT;
    // 2^20 readings, with half a ring more appended, so the checked stretch crosses the
    // wrap-around.
    constexpr qsizetype capacity = qsizetype(1) << 20;
    SignalBuffer buffer(capacity);
    for (qsizetype reading = 0; reading < capacity + capacity / 2; ++reading)
        QCOMPARE(buffer.append(reading % 2 == 0 ? limit : limit - 1, reading), KEPT);

    // After 1.5 × capacity readings, position 0 holds even reading capacity / 2, that is limit,
    // and position 1 holds limit - 1: hence maximum_at 0 and minimum_at 1.
    const StretchStatistics whole = buffer.statistics(0, capacity - 1);
    QCOMPARE(whole.count, capacity);
    QCOMPARE(whole.sum, qint64(capacity) * limit - capacity / 2);
    const SquareSum expectedSquares = SquareSum(capacity / 2) * SquareSum(limit * limit)
        + SquareSum(capacity / 2) * SquareSum((limit - 1) * (limit - 1));
    QVERIFY(whole.sum_of_squares == expectedSquares);
    QCOMPARE(whole.mean(), double(limit) - 0.5);
    // Every count lies 0.5 from the mean, so the squares sum to capacity / 4, divided by capacity
    // - 1.
    QCOMPARE(whole.variance(), double(capacity) / 4 / double(capacity - 1));
    QCOMPARE(whole.minimum, limit - 1);
    QCOMPARE(whole.minimum_at, 1);
    QCOMPARE(whole.maximum_at, 0);

    for (qsizetype reading = 0; reading < capacity; ++reading)
        QCOMPARE(buffer.append(reading % 2 == 0 ? -limit : limit, capacity * 2 + reading), KEPT);
    // Positions 1 to capacity - 1 hold one limit more than -limit, so the sum is limit, and every
    // square is limit².
    const StretchStatistics alternating = buffer.statistics(1, capacity - 1);
    QCOMPARE(alternating.sum, limit);
    QVERIFY(alternating.sum_of_squares == SquareSum(capacity - 1) * SquareSum(limit * limit));
    QCOMPARE(buffer.minimum(), -limit);
    QCOMPARE(buffer.maximum(), limit);
}

void TestSignalBuffer::refusesWhatItCannotHold()
{
    constexpr qint64 limit = SignalBuffer::VALUE_LIMIT;
    SignalBuffer buffer(10);
    // Counts one past the limit on either side are refused and leave the ring empty.
    QCOMPARE(buffer.append(limit + 1, 0), SignalBuffer::Append::ValueOutOfRange);
    QCOMPARE(buffer.append(-limit - 1, 0), SignalBuffer::Append::ValueOutOfRange);
    QVERIFY(buffer.isEmpty());

    QCOMPARE(buffer.append(limit, 100), KEPT);
    QCOMPARE(buffer.append(-limit, 150), KEPT);
    // An arrival before the previous one is refused; equal arrivals are accepted elsewhere in
    // these tests.
    QCOMPARE(buffer.append(0, 149), SignalBuffer::Append::TimeOutOfOrder);
    QCOMPARE(buffer.size(), 2);
    // The refused appends set no time origin: time 0 belongs to the reading at 100.
    QCOMPARE(buffer.timeAt(0), 0);
    QCOMPARE(buffer.timeAt(1), 50);

    // Either shift would carry a count past the limit, so both are refused and every count stays
    // as it was.
    QVERIFY(!buffer.shift(1));
    QVERIFY(!buffer.shift(-1));
    QCOMPARE(buffer.at(0), limit);
    QCOMPARE(buffer.at(1), -limit);
    QCOMPARE(buffer.maximum(), limit);
    QCOMPARE(buffer.statistics(0, 1).sum, 0);
}

void TestSignalBuffer::helpersOfSmallStretches_data()
{
    QTest::addColumn<QList<qint64>>("counts");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("variance");
    QTest::addColumn<double>("error");
    QTest::addColumn<double>("ratio");

    const double none = std::numeric_limits<double>::quiet_NaN();
    // A single reading gives a mean, but variance, error and ratio are NaN.
    QTest::newRow("one reading") << QList<qint64> { 5 } << 5.0 << none << none << none;
    // {3, 5}: mean 4, squares (-1)² + 1² = 2 over 1 gives variance 2, error sqrt(2 / 2) = 1, ratio
    // 2 / 4 = 0.5.
    QTest::newRow("two readings") << QList<qint64> { 3, 5 } << 4.0 << 2.0 << 1.0 << 0.5;
    // A mean of zero leaves the variance-to-mean ratio as NaN.
    QTest::newRow("mean of zero") << QList<qint64> { -2, 2 } << 0.0 << 8.0 << 2.0 << none;
    // Zeroed counts may be negative, so the ratio can be negative: 50 / -15.
    QTest::newRow("zeroed counts")
        << QList<qint64> { -10, -20 } << -15.0 << 50.0 << 5.0 << -50.0 / 15.0;
    // {4, 6, 5, 5}: mean 5, squares 1 + 1 + 0 + 0 = 2 over 3, error sqrt(2/3 / 4), ratio (2/3) / 5
    // = 2/15.
    QTest::newRow("counting noise") << QList<qint64> { 4, 6, 5, 5 } << 5.0 << 2.0 / 3.0
                                    << std::sqrt(2.0 / 3.0 / 4.0) << 2.0 / 15.0;
}

void TestSignalBuffer::helpersOfSmallStretches()
{
    QFETCH(QList<qint64>, counts);
    QFETCH(double, mean);
    QFETCH(double, variance);
    QFETCH(double, error);
    QFETCH(double, ratio);
    SignalBuffer buffer(10);
    for (const qint64 count : counts)
        QCOMPARE(buffer.append(count, 0), KEPT);

    const StretchStatistics found = buffer.statistics(0, buffer.size() - 1);
    const auto same = [](double value, double expected) {
        // An expected NaN requires a NaN; any other value is compared with qFuzzyCompare.
        return std::isnan(expected) ? std::isnan(value) : qFuzzyCompare(value, expected);
    };
    QCOMPARE(found.mean(), mean);
    QVERIFY2(same(found.variance(), variance), qPrintable(QString::number(found.variance())));
    QVERIFY(same(found.standardDeviation(), std::sqrt(variance)));
    QVERIFY2(
        same(found.standardError(), error), qPrintable(QString::number(found.standardError())));
    QVERIFY2(
        same(found.varianceToMean(), ratio), qPrintable(QString::number(found.varianceToMean())));
}

QTEST_MAIN(TestSignalBuffer)
#include "tst_signalbuffer.moc"
