/*
 * Checks the text forms ReadingRow builds for a reading or an event, and the event texts
 * RecordingEvent builds. It covers local time with its UTC offset, elapsed seconds, temperature,
 * CSV and tab-separated lines, and one-line JSON. LocalZone sets TZ for the lifetime of one test,
 * so expected times do not depend on the machine's zone. Its destructor restores the previous TZ.
 * Most slots pair a _data function that adds rows with a function that fetches each row and
 * compares one call's result. The last test checks that append_csv_line and append_text_line
 * produce the same bytes that save_to_file writes, reading the file back through saved().
 */
#include "FileFunctions.h"
#include "StrictTest.h"
#include "measurement/RecordingEvent.h"
#include "outputs/ReadingRow.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// 2026-12-16T13:03:07.125Z
constexpr qint64 SOME_INSTANT_MS = 1797426187125;

// Points the process's local time at a POSIX zone, or without one at the system's
// own zone, for as long as it lives.
class LocalZone
{
public:
    // Records both the current value of TZ and whether TZ was set at all, so the destructor can
    // tell a variable set to nothing apart from no variable. Passing std::nullopt unsets TZ, and
    // local time then falls back to the system's zone.
    explicit LocalZone(const std::optional<QByteArray> &zone)
        : m_saved(qgetenv("TZ"))
        , m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        if (zone)
            qputenv("TZ", *zone);
        else
            qunsetenv("TZ");
        // tzset makes the C library reread TZ; without it, local time conversions could keep using
        // the zone that was in force before the change.
        tzset();
    }
    ~LocalZone()
    {
        // Puts back exactly the earlier state: a TZ that was set is restored to its saved bytes,
        // and one that was not set is removed again.
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        // Reread once more, so that later tests in the same process see the restored zone.
        tzset();
    }
    // A copy would restore TZ a second time from its own destructor, possibly after another
    // LocalZone had changed it.
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    // Only meaningful when m_wasSet is true.
    QByteArray m_saved;
    bool m_wasSet;
};

// Saves the rows to path with save_to_file and returns the file's bytes, or an empty array if the
// file cannot be opened for reading.
QByteArray saved(const DataTable &rows, const QString &path)
{
    save_to_file(rows, path);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestReadingRow : public StrictTest
{
    Q_OBJECT

private slots:
    void localTimeCarriesItsOffset_data();
    void localTimeCarriesItsOffset();
    void localTimeInTwoThreadsAtOnce();
    void elapsedSecondsHaveThreeDecimals_data();
    void elapsedSecondsHaveThreeDecimals();
    void temperatureKeepsEveryReportedDigit_data();
    void temperatureKeepsEveryReportedDigit();
    void csvAndTextLines();
    void eventRowsStayOneLine_data();
    void eventRowsStayOneLine();
    void eventTexts_data();
    void eventTexts();
    void jsonCarriesTheCsvFieldsAndTheSequenceNumber();
    void linesInMemoryMatchTheFileWriter_data();
    void linesInMemoryMatchTheFileWriter();
};

void TestReadingRow::localTimeCarriesItsOffset_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("time_ms");
    QTest::addColumn<QString>("text");

    // Each row formats time_ms under zone and expects an explicit ±hh:mm suffix, so UTC is written
    // as +00:00 rather than Z.
    QTest::newRow("UTC as +00:00")
        << QByteArray("UTC0") << SOME_INSTANT_MS << "2026-12-16T13:03:07.125+00:00";
    QTest::newRow("an hour east") << QByteArray("CET-1") << SOME_INSTANT_MS
                                  << "2026-12-16T14:03:07.125+01:00";
    // IST-5:30 adds 5 h 30 min, so 13:03:07 becomes 18:33:07; this checks that the minutes of a
    // half-hour offset survive.
    QTest::newRow("half an hour east")
        << QByteArray("IST-5:30") << SOME_INSTANT_MS << "2026-12-16T18:33:07.125+05:30";
    // POSIX zone strings count hours west of UTC as positive, so NST13:30 means −13:30;
    // subtracting that from 13:03 moves the date back a day, to 23:33.
    QTest::newRow("west, across midnight")
        << QByteArray("NST13:30") << SOME_INSTANT_MS << "2026-12-15T23:33:07.125-13:30";
    // 120 ms earlier the millisecond part is 125 − 120 = 5, which must print as 005.
    QTest::newRow("milliseconds padded")
        << QByteArray("UTC0") << SOME_INSTANT_MS - 120 << "2026-12-16T13:03:07.005+00:00";
    // Central European summer time starts at 01:00 UTC on the last Sunday of March.
    QTest::newRow("before a clock change")
        << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << qint64(1774745999999)
        << "2026-03-29T01:59:59.999+01:00";
    // One millisecond after the row above, the M3.5.0 rule moves the offset from +01:00 to +02:00,
    // so the clock jumps from 01:59:59.999 to 03:00:00.000. The pair passes only if the offset is
    // taken for each instant itself.
    QTest::newRow("after a clock change")
        << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << qint64(1774746000000)
        << "2026-03-29T03:00:00.000+02:00";
}

void TestReadingRow::localTimeCarriesItsOffset()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, time_ms);
    QFETCH(QString, text);
    // The zone stays in force until the end of the function, which covers the call below.
    const LocalZone local(zone);
    QCOMPARE(ReadingRow::localTimeText(time_ms), text);
}

// Rows are formatted in the recorder's and the publisher's threads at the same time.
void TestReadingRow::localTimeInTwoThreadsAtOnce()
{
    // With the system's own zone the offset is unknown in advance, so the expected text is built
    // from QDateTime instead of being written out.
    const LocalZone local(std::nullopt);
    const QDateTime reference = QDateTime::fromMSecsSinceEpoch(SOME_INSTANT_MS);
    // offsetFromUtc is in seconds; for example 19800 s gives 330 minutes, which prints as +05:30.
    // The sign is split off first so that −810 minutes prints as -13:30.
    const int offset_minutes = reference.offsetFromUtc() / 60;
    const QString expected = reference.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        + QStringLiteral("%1%2:%3")
              .arg(QLatin1Char(offset_minutes < 0 ? '-' : '+'))
              .arg(std::abs(offset_minutes) / 60, 2, 10, QLatin1Char('0'))
              .arg(std::abs(offset_minutes) % 60, 2, 10, QLatin1Char('0'));

    // Atomic so that both threads can count mismatches without a data race.
    std::atomic_int wrong = 0;
    const auto format = [&wrong, &expected] {
        // 2000 calls per thread make it likely that the two threads format at the same moment;
        // every result that differs from the single-threaded reference is counted.
        for (int i = 0; i < 2000; ++i) {
            if (ReadingRow::localTimeText(SOME_INSTANT_MS) != expected)
                ++wrong;
        }
    };
    std::thread first(format);
    std::thread second(format);
    // Both threads are joined before the count is read, so every increment is included.
    first.join();
    second.join();
    QCOMPARE(wrong.load(), 0);
}

void TestReadingRow::elapsedSecondsHaveThreeDecimals_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");

    // Milliseconds become seconds with exactly three decimals: 7 gives 0.007, and 61005 gives 61
    // and 5, that is 61.005.
    QTest::newRow("start") << qint64(0) << "0.000";
    QTest::newRow("under a second") << qint64(7) << "0.007";
    QTest::newRow("seconds") << qint64(61005) << "61.005";
    QTest::newRow("a day") << qint64(86400000) << "86400.000";
    // A reading taken just before its output started.
    QTest::newRow("just before the start") << qint64(-50) << "-0.050";
    // Negative values keep one leading sign: −50 must print as -0.050, even though its whole
    // seconds alone would be 0, which carries no sign.
    QTest::newRow("seconds before the start") << qint64(-61005) << "-61.005";
    // The qint64 minimum has no positive counterpart, so negating it would overflow. The expected
    // text is its own digits with the point placed three from the right.
    QTest::newRow("earliest") << std::numeric_limits<qint64>::min() << "-9223372036854775.808";
}

void TestReadingRow::elapsedSecondsHaveThreeDecimals()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(ReadingRow::elapsedText(std::chrono::milliseconds(ms)), text);
}

void TestReadingRow::temperatureKeepsEveryReportedDigit_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("text");

    // Values get at least two decimals: 25 pads to 25.00 and 23.5 to 23.50. Finer values keep
    // every digit, so 23.456 is not rounded to 23.46.
    QTest::newRow("two decimals") << "23.45"
                                  << "23.45";
    QTest::newRow("whole degrees") << "25"
                                   << "25.00";
    QTest::newRow("one decimal") << "23.5"
                                 << "23.50";
    QTest::newRow("finer than the resolution") << "23.456"
                                               << "23.456";
    QTest::newRow("below zero") << "-3.125"
                                << "-3.125";
    QTest::newRow("small") << "0.001"
                           << "0.001";
    QTest::newRow("exponent form") << "2.345e1"
                                   << "23.45";
}

void TestReadingRow::temperatureKeepsEveryReportedDigit()
{
    QFETCH(QString, reported);
    QFETCH(QString, text);
    QCOMPARE(ReadingRow::temperatureText(reported.toDouble()), text);
}

void TestReadingRow::csvAndTextLines()
{
    const LocalZone local("CET-1");
    // Positional fields: the time, 3723456 ms elapsed, then 1500, −20 and 23.5, which the header
    // names raw_count, count and temperature_c; the event stays empty.
    const ReadingRow row { SOME_INSTANT_MS, 3723456ms, 1500, -20, 23.5 };

    QByteArray csv;
    // Without a line-end argument, both the header and the row end in CRLF.
    ReadingRow::appendHeader(csv);
    row.appendLine(csv, DataFormat::Csv);
    // 3723456 ms prints as 3723.456 and 23.5 as 23.50; the trailing comma leaves an empty event
    // field, so every line has six fields.
    QCOMPARE(csv,
        QByteArray("time,elapsed_s,raw_count,count,temperature_c,event\r\n"
                   "2026-12-16T14:03:07.125+01:00,3723.456,1500,-20,23.50,\r\n"));

    QByteArray piped;
    // CsvLineEnd::Lf must be passed to both the header and the row to get bare \n endings
    // throughout.
    ReadingRow::appendHeader(piped, ReadingRow::CsvLineEnd::Lf);
    row.appendLine(piped, DataFormat::Csv, ReadingRow::CsvLineEnd::Lf);
    QCOMPARE(piped,
        QByteArray("time,elapsed_s,raw_count,count,temperature_c,event\n"
                   "2026-12-16T14:03:07.125+01:00,3723.456,1500,-20,23.50,\n"));

    // The text form separates fields with tabs and ends with text_line_end, so the expected bytes
    // are built from that same constant.
    QByteArray text;
    row.appendLine(text, DataFormat::Text);
    QCOMPARE(text,
        QByteArray("2026-12-16T14:03:07.125+01:00\t3723.456\t1500\t-20\t23.50\t")
            + QByteArray(text_line_end.data(), qsizetype(text_line_end.size())));
}

// An event row has its own time and no count or temperature; whatever its text holds,
// it stays one row of six fields in both forms.
void TestReadingRow::eventRowsStayOneLine_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QByteArray>("csvField");
    QTest::addColumn<QByteArray>("textField");

    QTest::newRow("plain") << "marker 1: sample in" << QByteArray("marker 1: sample in")
                           << QByteArray("marker 1: sample in");
    // A comma makes the CSV form quote the whole field; the text form has no quoting, since tabs
    // separate its fields.
    QTest::newRow("comma") << "marker 2: lamp off, shutter closed"
                           << QByteArray("\"marker 2: lamp off, shutter closed\"")
                           << QByteArray("marker 2: lamp off, shutter closed");
    // Inside CSV quotes, each embedded quote is doubled.
    QTest::newRow("quotes") << "marker 3: \"dark\" run"
                            << QByteArray("\"marker 3: \"\"dark\"\" run\"")
                            << QByteArray("marker 3: \"dark\" run");
    // Each tab, CR and LF becomes one space in both forms, so CRLF turns into two spaces and the
    // row stays on one line. With no comma or quote left, the CSV field is not quoted.
    QTest::newRow("tab and line breaks")
        << "marker 4: a\tb\r\nc\nd" << QByteArray("marker 4: a b  c d")
        << QByteArray("marker 4: a b  c d");
    // The Unicode line separator U+2028 is replaced with a space as well.
    QTest::newRow("unicode line separator")
        << QStringLiteral("marker 5: a\u2028b") << QByteArray("marker 5: a b")
        << QByteArray("marker 5: a b");
    // Text outside ASCII is written as UTF-8 without escaping: µ becomes the two bytes C2 B5.
    QTest::newRow("not ASCII") << QStringLiteral("marker 6: 20 \u00B5W")
                               << QByteArray("marker 6: 20 \xC2\xB5W")
                               << QByteArray("marker 6: 20 \xC2\xB5W");
    // Backslashes pass through unchanged in both forms.
    QTest::newRow("backslash") << "marker 7: C:\\runs\\" << QByteArray("marker 7: C:\\runs\\")
                               << QByteArray("marker 7: C:\\runs\\");
}

void TestReadingRow::eventRowsStayOneLine()
{
    QFETCH(QString, event);
    QFETCH(QByteArray, csvField);
    QFETCH(QByteArray, textField);
    const LocalZone local("UTC0");
    // Designated initialisers leave the count and temperature fields at their defaults, and these
    // print as empty fields.
    const ReadingRow row { .time_ms = SOME_INSTANT_MS, .elapsed = 61005ms, .event = event };

    QByteArray csv;
    row.appendLine(csv, DataFormat::Csv);
    // The four commas after 61.005 close three empty fields and open the event field.
    QCOMPARE(csv, "2026-12-16T13:03:07.125+00:00,61.005,,,," + csvField + "\r\n");

    QByteArray text;
    row.appendLine(text, DataFormat::Text);
    QCOMPARE(text,
        "2026-12-16T13:03:07.125+00:00\t61.005\t\t\t\t" + textField
            + QByteArray(text_line_end.data(), qsizetype(text_line_end.size())));

    // As JSON: the time and the text, and no sequence number, which counts readings.
    QByteArray json;
    // A sequence number of 7 is passed, yet the expected keys leave out seq for an event row.
    row.appendJson(json, 7);
    // The object must contain no newline, even though the event held CR and LF, so that one object
    // stays on one line.
    QVERIFY2(!json.contains('\n'), json.constData());
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject::keys returns its keys sorted, so this compares the exact set of three keys.
    QCOMPARE(object.keys(), QStringList({ "elapsed_s", "event", "time" }));
    QCOMPARE(object.value("time").toString(), "2026-12-16T13:03:07.125+00:00");
    // The JSON event equals the cleaned text-form field, so line breaks became spaces there too.
    QCOMPARE(object.value("event").toString(), QString::fromUtf8(textField));
}

void TestReadingRow::eventTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // marker(n, text) joins the number and the text with a colon.
    QTest::newRow("marker") << RecordingEvent::marker(3, QStringLiteral("lamp off"))
                            << "marker 3: lamp off";
    // Without a text, or with only blanks, no colon is added.
    QTest::newRow("marker without a text") << RecordingEvent::marker(12) << "marker 12";
    QTest::newRow("marker of blanks")
        << RecordingEvent::marker(4, QStringLiteral("  ")) << "marker 4";
    // Surrounding whitespace, including the final newline, is trimmed before joining.
    QTest::newRow("marker text trimmed")
        << RecordingEvent::marker(5, QStringLiteral(" sample in \n")) << "marker 5: sample in";
    QTest::newRow("lost") << RecordingEvent::detectorLost() << "detector lost";
    // The outage is shown in seconds with one decimal, rounded to nearest: 12341 ms is 12.341 s,
    // giving 12.3, and 12369 ms is 12.369 s, giving 12.4.
    QTest::newRow("back at once") << RecordingEvent::reconnected(0ms) << "reconnected after 0.0 s";
    QTest::newRow("back, rounded down")
        << RecordingEvent::reconnected(12341ms) << "reconnected after 12.3 s";
    QTest::newRow("back, rounded up")
        << RecordingEvent::reconnected(12369ms) << "reconnected after 12.4 s";
    // 600000 ms stays in seconds as 600.0 and does not switch to larger units.
    QTest::newRow("back after minutes")
        << RecordingEvent::reconnected(600000ms) << "reconnected after 600.0 s";
}

// The texts are built in the _data function, so only the comparison runs here.
void TestReadingRow::eventTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestReadingRow::jsonCarriesTheCsvFieldsAndTheSequenceNumber()
{
    const LocalZone local("CET-1");
    // The same row as in csvAndTextLines, so the two forms can be compared field by field.
    const ReadingRow row { SOME_INSTANT_MS, 3723456ms, 1500, -20, 23.5 };

    QByteArray json;
    row.appendJson(json, 42);
    // Exact bytes pin down the key order and spacing: seq first, then the CSV fields in order,
    // with 23.5 written as 23.50 as in CSV. The empty event adds no key.
    QCOMPARE(json,
        QByteArray("{\"seq\": 42, \"time\": \"2026-12-16T14:03:07.125+01:00\", \"elapsed_s\": "
                   "3723.456, \"raw_count\": 1500, \"count\": -20, \"temperature_c\": 23.50}"));
    QJsonParseError error;
    // Parsing the bytes back checks that they are valid JSON and that 3723.456 and 23.50 read as
    // the same doubles.
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value("elapsed_s").toDouble(), 3723.456);
    QCOMPARE(object.value("temperature_c").toDouble(), 23.5);
}

// The recorder writes its lines through the file writer's own formatting, so a file it
// records reads like a file the console saves.
void TestReadingRow::linesInMemoryMatchTheFileWriter_data()
{
    QTest::addColumn<DataRow>("row");

    // One row of mixed QVariants: a negative qint64, an int and a large qint64.
    QTest::newRow("integers") << DataRow { qint64(-5), 0, qint64(16777215) };
    QTest::newRow("comma") << DataRow { QStringLiteral("a,b"), 1 };
    QTest::newRow("quote") << DataRow { QStringLiteral("say \"hi\""), 2 };
    QTest::newRow("line breaks") << DataRow { QStringLiteral("a\r\nb"), 3 };
    // A row whose only field is a null QVariant.
    QTest::newRow("lone empty field") << DataRow { QVariant() };
    QTest::newRow("real") << DataRow { 23.5 };
}

void TestReadingRow::linesInMemoryMatchTheFileWriter()
{
    QFETCH(DataRow, row);
    // QTemporaryDir deletes itself and its files when it goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QByteArray csv;
    append_csv_line(csv, row);
    // The two paths differ only in extension, and each is expected to hold exactly the line built
    // in memory for that form.
    QCOMPARE(csv, saved({ row }, dir.filePath(QStringLiteral("row.csv"))));

    QByteArray text;
    append_text_line(text, row);
    QCOMPARE(text, saved({ row }, dir.filePath(QStringLiteral("row.txt"))));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestReadingRow)
#include "tst_readingrow.moc"
