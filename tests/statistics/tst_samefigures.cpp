/*
 * Writes 5000 seeded Poisson readings as text rows through ReadingRow, appends the same zeroed
 * counts to a SignalBuffer at the same millisecond times, then reads the file back. The same time
 * window is cut from both sides and every StretchStatistics field is compared. The figures must
 * agree exactly for the whole run, for an inner stretch, and for a single reading.
 */
#include "StrictTest.h"
#include "models/data_models/SignalBuffer.h"
#include "outputs/ReadingRow.h"
#include "recordings/RecordingReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <random>

// A recording read back gives the figures the live plot's buffer gives for the same
// readings.
class TestSameFigures : public StrictTest
{
    Q_OBJECT

private slots:
    void recordingAndLivePlotAgree_data();
    void recordingAndLivePlotAgree();
};

void TestSameFigures::recordingAndLivePlotAgree_data()
{
    QTest::addColumn<qint64>("from_ms");
    QTest::addColumn<qint64>("to_ms");
    // Reading i is at 100·i ms, so 0 to 499900 covers all 5000 readings, and 3300 ms is reading 33
    // alone.
    QTest::newRow("whole") << qint64(0) << qint64(499900);
    QTest::newRow("stretch") << qint64(1000) << qint64(250000);
    QTest::newRow("one reading") << qint64(3300) << qint64(3300);
}

void TestSameFigures::recordingAndLivePlotAgree()
{
    QFETCH(qint64, from_ms);
    QFETCH(qint64, to_ms);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.txt"));
    std::mt19937_64 engine(3);
    std::poisson_distribution<qint64> law(90000.0);
    // The loop adds 5000 readings to this buffer built with 10000, and each append must report
    // Kept.
    SignalBuffer buffer(10000);
    QByteArray bytes;
    // Each row's time is measured from start, so reading i is written with elapsed 0.1·i s,
    // matching the 100·i ms given to the buffer.
    const auto start = std::chrono::steady_clock::time_point {} + std::chrono::hours(1);
    for (qint64 i = 0; i < 5000; ++i) {
        const qint64 count = law(engine);
        // The zero offset of 89000 takes most of the count off.
        const Reading reading { .seq = i + 1,
            .count = count,
            .zeroed = count - 89000,
            .temperature = 24.0,
            .time = { start + std::chrono::milliseconds(100 * i), 0 } };
        ReadingRow::of(reading, start).appendLine(bytes, DataFormat::Text);
        QCOMPARE(buffer.append(reading.zeroed, 100 * i), SignalBuffer::Append::Kept);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    const std::optional<Recording> recording = RecordingReader::read(path);
    QCOMPARE(recording->problemCount(), qint64(0));
    const auto stretch = recording->within(double(from_ms) / 1000.0, double(to_ms) / 1000.0);
    QVERIFY(stretch);
    const StretchStatistics read = recording->statistics(*stretch);
    const StretchStatistics live
        = buffer.statistics(buffer.positionOfTime(from_ms), buffer.positionOfTime(to_ms + 1) - 1);
    QCOMPARE(read.count, live.count);
    QCOMPARE(read.sum, live.sum);
    // Plain == is used here, so no fuzzy tolerance can apply.
    QVERIFY(read.sum_of_squares == live.sum_of_squares);
    QCOMPARE(read.minimum, live.minimum);
    QCOMPARE(read.maximum, live.maximum);
    QCOMPARE(read.minimum_at, live.minimum_at);
    QCOMPARE(read.maximum_at, live.maximum_at);
    QCOMPARE(read.first_time, live.first_time);
    QCOMPARE(read.last_time, live.last_time);
    QCOMPARE(read.mean(), live.mean());
    QCOMPARE(read.standardDeviation(), live.standardDeviation());
}

QTEST_GUILESS_MAIN(TestSameFigures)
#include "tst_samefigures.moc"
