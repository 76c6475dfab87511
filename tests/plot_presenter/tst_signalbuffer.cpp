#include "StrictTest.h"
#include "models/data_models/SignalBuffer.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <deque>

namespace {

// The plain model the ring must agree with.
struct NaiveRing
{
    explicit NaiveRing(qsizetype capacity)
        : capacity(capacity)
    { }

    void append(qint64 value)
    {
        values.push_back(value);
        if (qsizetype(values.size()) > capacity)
            values.pop_front();
    }

    void setCapacity(qsizetype newCapacity)
    {
        capacity = newCapacity;
        while (qsizetype(values.size()) > capacity)
            values.pop_front();
    }

    qsizetype capacity;
    std::deque<qint64> values;
};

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
    const auto [low, high] = std::minmax_element(model.values.begin(), model.values.end());
    QCOMPARE(buffer.maximum(), *high);
    QCOMPARE(buffer.minimum(), *low);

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
        QVERIFY(found.minimum_at >= first && found.minimum_at <= last);
        QVERIFY(found.maximum_at >= first && found.maximum_at <= last);
        QCOMPARE(buffer.at(found.minimum_at), found.minimum);
        QCOMPARE(buffer.at(found.maximum_at), found.maximum);
    }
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
    void shiftMovesEveryValueAndExtreme();
    void clearKeepsCapacity();
    void largestRingShiftsQuickly();
};

void TestSignalBuffer::keepsNewestInOrder()
{
    SignalBuffer buffer(10);
    for (qint64 count = 1; count <= 15; ++count)
        buffer.append(count);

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

    for (int round = 0; round < 60; ++round) {
        const auto step = static_cast<Step>(random.bounded(10) < 6 ? 0 : random.bounded(1, 5));
        switch (step) {
        case Step::Append:
            for (int count = random.bounded(1, 40); count > 0; --count) {
                const qint64 next = value();
                buffer.append(next);
                model.append(next);
            }
            break;
        case Step::Burst:
            // Enough to wrap the ring at least once.
            for (qsizetype count = capacity + random.bounded(int(capacity) + 1); count > 0;
                 --count) {
                const qint64 next = value();
                buffer.append(next);
                model.append(next);
            }
            break;
        case Step::Resize: {
            const qsizetype newCapacity
                = std::max<qsizetype>(1, capacity / 2 + random.bounded(int(capacity) + 1));
            buffer.setCapacity(newCapacity);
            model.setCapacity(newCapacity);
            break;
        }
        case Step::Shift: {
            const qint64 offset = random.bounded(2001) - 1000;
            buffer.shift(offset);
            for (qint64 &entry : model.values)
                entry += offset;
            break;
        }
        case Step::Clear:
            if (random.bounded(4) == 0) {
                buffer.clear();
                model.values.clear();
            }
            break;
        }
        compareWith(buffer, model, random);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after round %1").arg(round)));
    }
}

void TestSignalBuffer::shrinkingKeepsNewestGrowingLosesNone()
{
    SignalBuffer buffer(1000);
    for (qint64 count = 0; count < 1500; ++count)
        buffer.append(count * 3);

    buffer.setCapacity(10);
    QCOMPARE(buffer.size(), 10);
    QCOMPARE(buffer.at(0), qint64(1490 * 3));
    QCOMPARE(buffer.at(9), qint64(1499 * 3));

    buffer.setCapacity(5000);
    QCOMPARE(buffer.size(), 10);
    QCOMPARE(buffer.capacity(), 5000);
    QCOMPARE(buffer.at(0), qint64(1490 * 3));
    buffer.append(-1);
    QCOMPARE(buffer.size(), 11);
    QCOMPARE(buffer.at(10), -1);
    QCOMPARE(buffer.minimum(), -1);
    QCOMPARE(buffer.maximum(), qint64(1499 * 3));
}

void TestSignalBuffer::shiftMovesEveryValueAndExtreme()
{
    SignalBuffer buffer(2);
    buffer.append(100);
    buffer.append(120);

    buffer.shift(-120);
    QCOMPARE(buffer.at(0), -20);
    QCOMPARE(buffer.at(1), 0);
    QCOMPARE(buffer.minimum(), -20);
    QCOMPARE(buffer.maximum(), 0);

    buffer.shift(120);
    QCOMPARE(buffer.at(0), 100);
    QCOMPARE(buffer.at(1), 120);
}

void TestSignalBuffer::clearKeepsCapacity()
{
    SignalBuffer buffer(300);
    for (qint64 count = 0; count < 600; ++count)
        buffer.append(count);

    buffer.clear();
    QVERIFY(buffer.isEmpty());
    QCOMPARE(buffer.capacity(), 300);

    buffer.append(-5);
    buffer.append(4);
    QCOMPARE(buffer.at(0), -5);
    QCOMPARE(buffer.minimum(), -5);
    QCOMPARE(buffer.maximum(), 4);
}

void TestSignalBuffer::largestRingShiftsQuickly()
{
    constexpr qsizetype capacity = 9'999'999;
    SignalBuffer buffer(capacity);
    for (qsizetype count = 0; count < capacity + 12345; ++count)
        buffer.append(count % 100'003);
    QCOMPARE(buffer.size(), capacity);

    QElapsedTimer clock;
    clock.start();
    buffer.shift(-50);
    const qint64 elapsed = clock.elapsed();

    // Far above what the shift needs, even on a loaded machine.
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    QCOMPARE(buffer.maximum(), 100'002 - 50);
    QCOMPARE(buffer.minimum(), -50);
    QCOMPARE(buffer.at(0), qint64(12345 % 100'003) - 50);
}

QTEST_MAIN(TestSignalBuffer)
#include "tst_signalbuffer.moc"
