/*
 * Tests RecordingReader::read, which turns a file into a Recording, keeps bad rows as problems,
 * and throws when the file is missing or is not a recording. write() puts the test bytes into a
 * temporary directory, by default as r.csv, which is why that name appears in the expected error
 * messages. The cases cover every recognised form (recording and plot layouts, as CSV or
 * tab-separated text, with or without an event column), events that set the baseline and zero
 * offset, problem rows with their line numbers, refused files, a large file, selecting by elapsed
 * seconds, and stopping or reporting progress.
 */
#include "FileAccessError.h"
#include "StrictTest.h"
#include "recordings/RecordingFormatError.h"
#include "recordings/RecordingReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The recording CSV header has six columns, the last holding event text; the "older csv" row shows
// the same layout without the event column.
const QByteArray HEADER = "time,elapsed_s,raw_count,count,temperature_c,event\r\n";
// Every row reuses this one timestamp. Timing in these tests comes from the elapsed_s column
// instead.
const QByteArray TIME = "2026-12-16T14:03:07.125+01:00";

} // namespace

class TestRecordingReader : public StrictTest
{
    Q_OBJECT

private slots:
    // Every test writes into this directory, so it must exist before any of them runs.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void readsEveryForm_data();
    void readsEveryForm();
    void eventsGiveBaselineAndOffsets();
    void badRowsAreReportedWithTheirLine_data();
    void badRowsAreReportedWithTheirLine();
    void refusesWhatIsNoRecording_data();
    void refusesWhatIsNoRecording();
    void bigFilesParseInChunksAlike();
    void stretchByElapsedSeconds();
    void stopLeavesNoRecording();

private:
    // Writes the bytes under name in the temporary directory, replacing any earlier file of that
    // name. Any failure ends the run, since no later check could mean anything.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("r.csv"))
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    }

    QTemporaryDir m_dir;
};

void TestRecordingReader::readsEveryForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("form");

    // The first row has empty count fields and only event text, so it is an event, not a reading,
    // and the expected size stays 2. The three-decimal temperature 23.456 must also be accepted.
    QTest::newRow("csv") << HEADER + TIME + ",0.000,,,,detector X (firmware 1)\r\n" + TIME
            + ",0.100,1000,990,23.50,\r\n" + TIME + ",0.200,-7,-17,23.456,\r\n"
                         << int(Recording::Form::RecordingCsv);
    // The same recording CSV, but with bare LF line ends instead of CRLF.
    QTest::newRow("csv with lf") << HEADER.chopped(2) + "\n" + TIME + ",0.100,1000,990,23.50,\n"
            + TIME + ",0.200,-7,-17,23.45,\n"
                                 << int(Recording::Form::RecordingCsv);
    QTest::newRow("older csv") << QByteArray("time,elapsed_s,raw_count,count,temperature_c\r\n")
            + TIME + ",0.100,1000,990,23.50\r\n" + TIME + ",0.200,-7,-17,23.45\r\n"
                               << int(Recording::Form::RecordingCsv);
    // The text form has no header line and separates fields with tabs.
    QTest::newRow("text") << TIME + "\t0.000\t\t\t\tdetector X (firmware 1)\n" + TIME
            + "\t0.100\t1000\t990\t23.50\t\n" + TIME + "\t0.200\t-7\t-17\t23.45\t\n"
                          << int(Recording::Form::RecordingText);
    QTest::newRow("older text") << TIME + "\t0.100\t1000\t990\t23.50\n" + TIME
            + "\t0.200\t-7\t-17\t23.45\n"
                                << int(Recording::Form::RecordingText);
    // Plot forms carry only elapsed seconds and the count as shown.
    QTest::newRow("plot csv") << QByteArray("time_s,count\r\n0.100,990\r\n0.200,-17\r\n")
                              << int(Recording::Form::PlotCsv);
    QTest::newRow("plot text") << QByteArray("0.100\t990\n0.200\t-17\n")
                               << int(Recording::Form::PlotText);
}

void TestRecordingReader::readsEveryForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, form);
    const std::optional<Recording> recording = RecordingReader::read(write(bytes));
    QVERIFY(recording);
    QCOMPARE(int(recording->form()), form);
    QCOMPARE(recording->problemCount(), qint64(0));
    QCOMPARE(recording->size(), qsizetype(2));
    // An elapsed value of 0.100 s must come back as 100 ms.
    QCOMPARE(recording->elapsedMs()[0], quint32(100));
    QCOMPARE(recording->elapsedMs()[1], quint32(200));
    QCOMPARE(recording->shownCount(0), qint64(990));
    QCOMPARE(recording->shownCount(1), qint64(-17));
    const bool plot
        = form == int(Recording::Form::PlotCsv) || form == int(Recording::Form::PlotText);
    // Recording forms keep the raw column (−7) apart from the shown count (−17). Plot forms have
    // only the shown count, so their raw count equals it.
    QCOMPARE(recording->rawCounts()[1], plot ? -17 : -7);
}

void TestRecordingReader::eventsGiveBaselineAndOffsets()
{
    // Raw 1000 shown as 1000 means offset 0, raw 1010 shown as 10 means offset 1000, and raw 960
    // shown as −40 keeps offset 1000. The marker is a quoted CSV field containing doubled quotes
    // and a comma. The last event moves the baseline from 250 to 300.
    const QByteArray bytes = HEADER + TIME + ",0.000,,,,baseline 250\r\n" + TIME
        + ",0.100,1000,1000,23.50,\r\n" + TIME + ",0.150,,,,\"marker 1: lamp \"\"A\"\", off\"\r\n"
        + TIME + ",0.200,1010,10,23.50,\r\n" + TIME + ",0.250,,,,zeroed: baseline 300\r\n" + TIME
        + ",0.300,960,-40,23.50,\r\n";
    const std::optional<Recording> recording = RecordingReader::read(write(bytes));
    QCOMPARE(recording->problemCount(), qint64(0));
    QCOMPARE(recording->events().size(), size_t(3));
    // Doubled quotes collapse to one, and the comma inside the quotes stays part of the text.
    QCOMPARE(recording->events()[1].text, QStringLiteral("marker 1: lamp \"A\", off"));
    QCOMPARE(recording->events()[1].line, qint64(4));
    QCOMPARE(recording->events()[1].readings_before, qsizetype(1));
    // baselineAt(i) is the baseline in force at reading i, so it changes to 300 only for reading
    // 2, after the zeroed event.
    QCOMPARE(recording->baselineAt(0), std::optional<qint64>(250));
    QCOMPARE(recording->baselineAt(1), std::optional<qint64>(250));
    QCOMPARE(recording->baselineAt(2), std::optional<qint64>(300));
    QCOMPARE(recording->shownCount(1), qint64(10));

    QString why;
    // The shift for a stretch is the baseline plus the zero offset, and it exists only while both
    // stay fixed. Reading 0 alone gives 250 + 0; readings 1 to 2 cross the baseline change, and
    // readings 0 to 1 cross the offset change.
    QCOMPARE(recording->absoluteShift({ 0, 0 }, &why), std::optional<qint64>(250));
    QCOMPARE(recording->absoluteShift({ 1, 2 }, &why), std::optional<qint64>());
    QVERIFY(why.contains(QStringLiteral("baseline changed")));
    QCOMPARE(recording->absoluteShift({ 0, 1 }, &why), std::optional<qint64>());
    QVERIFY(why.contains(QStringLiteral("zero offset changed")));
    // Reading 2 alone gives 300 + 1000 = 1300; the reason pointer may be left out.
    QCOMPARE(recording->absoluteShift({ 2, 2 }), std::optional<qint64>(300 + 1000));
}

void TestRecordingReader::badRowsAreReportedWithTheirLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qsizetype>("readings");

    const QByteArray good = TIME + ",0.100,1000,990,23.50,\r\n";
    // The file ends partway through a row with too few fields, which counts as cut short. The next
    // case has a complete last row that only lacks its line end, and is reported differently.
    QTest::newRow("torn last row") << HEADER + good + TIME + ",0.200,10" << qint64(3)
                                   << QString(TIME + ",0.200,10") << "cut short" << qsizetype(1);
    QTest::newRow("last row without line end")
        << HEADER + good + good.chopped(2) << qint64(3) << QString(good.chopped(2)) << "line end"
        << qsizetype(1);
    // The good rows on both sides of the text row are kept, so two readings remain.
    QTest::newRow("row of text") << HEADER + good + "the lamp was warm\r\n" + good << qint64(3)
                                 << "the lamp was warm"
                                 << "fields" << qsizetype(2);
    // The reported text is the row without its line end.
    QTest::newRow("count not a number")
        << HEADER + TIME + ",0.100,12x,990,23.50,\r\n" + good << qint64(2)
        << QString(TIME + ",0.100,12x,990,23.50,") << "raw count" << qsizetype(1);
    // 3000000000 is outside the qint32 range for a raw count.
    QTest::newRow("count beyond 32 bits")
        << HEADER + good + TIME + ",0.200,3000000000,990,23.50,\r\n"
        << qint64(3) << QString(TIME + ",0.200,3000000000,990,23.50,") << "beyond" << qsizetype(1);
    // A shown count near the qint64 minimum must also be reported as beyond 32 bits.
    QTest::newRow("count as shown beyond 32 bits")
        << HEADER + good + TIME + ",0.200,3596,-9223372036854775801,23.50,\r\n" << qint64(3)
        << QString(TIME + ",0.200,3596,-9223372036854775801,23.50,") << "beyond" << qsizetype(1);
    // Four decimals in elapsed_s are finer than milliseconds, so the row is refused.
    QTest::newRow("more than milliseconds")
        << HEADER + good + TIME + ",0.2005,1,1,23.50,\r\n"
        << qint64(3) << QString(TIME + ",0.2005,1,1,23.50,") << "elapsed" << qsizetype(1);
    // A blank line between two good rows is a problem with empty text; both readings are kept.
    QTest::newRow("empty row") << HEADER + good + "\r\n" + good << qint64(3) << QString() << "empty"
                               << qsizetype(2);
    QTest::newRow("plot count torn")
        << QByteArray("time_s,count\r\n0.100,4812\r\n0.200,48") << qint64(3) << "0.200,48"
        << "cut short" << qsizetype(1);
}

void TestRecordingReader::badRowsAreReportedWithTheirLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, line);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QFETCH(qsizetype, readings);
    const std::optional<Recording> recording = RecordingReader::read(write(bytes));
    // Each case has exactly one problem. Its reason is matched as a substring, so the wording may
    // say more.
    QCOMPARE(recording->problemCount(), qint64(1));
    const Recording::Problem &problem = recording->problems().front();
    QCOMPARE(problem.line, line);
    QCOMPARE(problem.text, text);
    QVERIFY2(problem.reason.contains(reason), qPrintable(problem.reason));
    QCOMPARE(recording->size(), readings);
}

void TestRecordingReader::refusesWhatIsNoRecording_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // An empty file is refused with a message naming the file.
    QTest::newRow("empty file") << QByteArray() << "r.csv is empty: no recording.";
    QTest::newRow("another kind") << QByteArray("name,age\r\nAda,36\r\n")
                                  << "r.csv, line 1: not a recording: neither a recording's header "
                                     "nor its row: \u201cname,age\u201d";
    // The byte that is not valid UTF-8 shows as the replacement character, and only the text
    // before the first line end is quoted.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)
                            << "r.csv, line 1: not a recording: neither a recording's header "
                               "nor its row: \u201c\ufffdPNG\u201d";
}

void TestRecordingReader::refusesWhatIsNoRecording()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        // Reaching QFAIL means read returned instead of throwing.
        RecordingReader::read(write(bytes));
        QFAIL("read a file that holds no recording");
    } catch (const RecordingFormatError &error) {
        QCOMPARE(error.message(), message);
    }
    // A missing path throws FileAccessError, which is a different error from a format refusal.
    QVERIFY_THROWS_EXCEPTION(FileAccessError, RecordingReader::read(m_dir.filePath("missing.csv")));
}

void TestRecordingReader::bigFilesParseInChunksAlike()
{
    // Large enough for parallel chunks, with events and a bad row spread through it.
    QByteArray bytes = HEADER + TIME + ",0.000,,,,baseline 100\r\n";
    constexpr int rows = 200000;
    qint64 expectedSum = 0;
    for (int i = 0; i < rows; ++i) {
        // The raw count cycles through 1000 to 1499. From the second half on, the offset is 900,
        // so the shown count drops by 900.
        const int raw = 1000 + (i * 7919) % 500;
        const int offset = i < rows / 2 ? 0 : 900;
        expectedSum += raw - offset;
        // Elapsed is i/1000 seconds, with the remainder padded to three digits, so reading i falls
        // at i ms; for example, i = 1234 gives 1.234.
        bytes += TIME + ',' + QByteArray::number(i / 1000) + '.'
            + QByteArray::number(i % 1000).rightJustified(3, '0') + ',' + QByteArray::number(raw)
            + ',' + QByteArray::number(raw - offset) + ",23.50,\r\n";
        // A marker follows every 50000th reading. These 4 markers plus the baseline event make the
        // 5 expected events.
        if (i % 50000 == 49999)
            bytes += TIME + ",1.000,,,,marker " + QByteArray::number(i) + "\r\n";
    }
    bytes += "garbage\r\n";
    const std::optional<Recording> recording = RecordingReader::read(write(bytes));
    QCOMPARE(recording->size(), qsizetype(rows));
    QCOMPARE(recording->events().size(), size_t(5));
    QCOMPARE(recording->events()[2].readings_before, qsizetype(100000));
    QCOMPARE(recording->events()[2].line, qint64(2 + 1 + 100000 + 1));
    QCOMPARE(recording->problemCount(), qint64(1));
    QCOMPARE(recording->problems().front().line, qint64(2 + rows + 4 + 1));
    // Two entries are expected, the second starting at reading 100000, where the offset goes from
    // 0 to 900.
    QCOMPARE(recording->offsetChanges().size(), size_t(2));
    QCOMPARE(recording->offsetChanges()[1].first, qsizetype(rows / 2));
    const StretchStatistics figures = recording->statistics({ 0, rows - 1 });
    // The sum is taken over the shown counts, which is what expectedSum adds up.
    QCOMPARE(figures.sum, expectedSum);
    QCOMPARE(figures.count, qsizetype(rows));
    for (qsizetype i = 1; i < recording->size(); ++i)
        QVERIFY(recording->elapsedMs()[size_t(i)] == quint32(i));
}

void TestRecordingReader::stretchByElapsedSeconds()
{
    QByteArray bytes = QByteArray("time_s,count\r\n");
    for (int i = 0; i < 10; ++i)
        bytes += "1." + QByteArray::number(i * 100).rightJustified(3, '0') + ','
            + QByteArray::number(i) + "\r\n";
    const std::optional<Recording> recording = RecordingReader::read(write(bytes));
    // Readings fall at 1.0, 1.1 … 1.9 s. The stretch from 1.2 to 1.5 s includes both ends, giving
    // indices 2 to 5.
    const auto stretch = recording->within(1.2, 1.5);
    QVERIFY(stretch);
    QCOMPARE(stretch->first, qsizetype(2));
    QCOMPARE(stretch->last, qsizetype(5));
    QVERIFY(!recording->within(3.0, 4.0));
    // The window lies between two readings without holding any, so no stretch is returned.
    QVERIFY(!recording->within(1.25, 1.28));
    QCOMPARE(recording->within(0.0, 100.0)->size(), qsizetype(10));
}

void TestRecordingReader::stopLeavesNoRecording()
{
    QByteArray bytes = QByteArray("time_s,count\r\n");
    // About 27 MB of rows, enough that stopping and progress reports actually take effect.
    for (int i = 0; i < 3000000; ++i)
        bytes += "1.000,1\r\n";
    const QString path = write(bytes);
    std::stop_source source;
    // Stop is requested before read starts, so read returns no recording.
    source.request_stop();
    QVERIFY(!RecordingReader::read(path, {}, source.get_token()));
    double last = 0.0;
    // The progress callback receives fractions done; the largest must come close to 1 by the end.
    QVERIFY(RecordingReader::read(path, [&last](double done) { last = std::max(last, done); }));
    QVERIFY(last > 0.99);
}

QTEST_GUILESS_MAIN(TestRecordingReader)
#include "tst_recordingreader.moc"
