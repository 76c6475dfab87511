// A recording's rows, with marker text in them, as CSV, text and JSON lines: every line
// must read back as one row with the fields it was made of.

#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "outputs/ReadingRow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// One CSV record that fills the whole line: fields separated by commas, a field in
// double quotes when it holds a comma, a quote or a line end, the quote doubled.
std::optional<QList<QByteArray>> csvFields(QByteArray line, ReadingRow::CsvLineEnd end)
{
    // The line must end with the line end the row was written with. Under CrLf, a line ending only
    // in LF is refused.
    const QByteArray lineEnd = end == ReadingRow::CsvLineEnd::CrLf ? "\r\n" : "\n";
    if (!line.endsWith(lineEnd))
        return std::nullopt;
    line.chop(lineEnd.size());
    // Starting with one empty field means an empty line reads as one empty field, and each comma
    // adds one more.
    QList<QByteArray> fields { QByteArray() };
    qsizetype i = 0;
    bool quotedField = false;
    while (i < line.size()) {
        const char byte = line.at(i);
        if (byte == ',') {
            fields << QByteArray();
            quotedField = false;
            ++i;
        } else if (byte == '"' && fields.last().isEmpty() && !quotedField) {
            quotedField = true;
            ++i;
            while (true) {
                if (i >= line.size())
                    return std::nullopt;
                if (line.at(i) == '"') {
                    // A doubled quote inside quotes stands for one quote character, and a quote
                    // that is not doubled closes the field.
                    if (i + 1 < line.size() && line.at(i + 1) == '"') {
                        fields.last() += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                fields.last() += line.at(i++);
            }
            // After the closing quote only a comma or the end of the line may follow.
            if (i < line.size() && line.at(i) != ',')
                return std::nullopt;
        } else if (quotedField || byte == '"' || byte == '\r' || byte == '\n') {
            return std::nullopt;
        } else {
            fields.last() += byte;
            ++i;
        }
    }
    return fields;
}

// The elapsed seconds' text as milliseconds: an optional minus, digits, a point and
// three decimals.
std::optional<qint64> elapsedMs(const QString &text)
{
    // Example: "-12.345" matches with sign "-", seconds 12 and decimals 345, which gives -12345.
    static const QRegularExpression form(QStringLiteral("^(-?)([0-9]+)\\.([0-9]{3})$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // toULongLong fails for more digits than a quint64 holds, so such text is refused.
    const quint64 seconds = match.captured(2).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    quint64 magnitude = 0;
    // Scaling the seconds to milliseconds and adding the decimals both refuse the text if they
    // wrap around.
    if (__builtin_mul_overflow(seconds, quint64(1000), &magnitude)
        || __builtin_add_overflow(magnitude, match.captured(3).toULongLong(), &magnitude))
        return std::nullopt;
    const bool negative = !match.captured(1).isEmpty();
    // A negative magnitude may be one larger than qint64's maximum, so the minimum,
    // "-9223372036854775.808", still reads back.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    // The negation is done in unsigned arithmetic before the cast, so the minimum never goes
    // through a signed negation that would overflow.
    return negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
}

QStringList expectedFields(const ReadingRow &row)
{
    const QString time = ReadingRow::localTimeText(row.time_ms);
    const QString elapsed = ReadingRow::elapsedText(row.elapsed);
    // An event row leaves the three reading fields empty and carries its text made single-line; a
    // reading row leaves the event field empty. Either way there are six fields.
    if (row.isEvent())
        return { time, elapsed, {}, {}, {}, ReadingRow::singleLine(row.event) };
    return { time, elapsed, QString::number(row.raw), QString::number(row.shown),
        ReadingRow::temperatureText(row.temperature), {} };
}

QString shown(const QByteArray &line)
{
    // Percent-encoding keeps control and non-ASCII bytes readable in a failure report while
    // leaving space, comma, quote, braces and colon as they are. At most 512 bytes are shown.
    return QString::fromLatin1(line.left(512).toPercentEncoding(" ,\"{}:"));
}

void checkFields(const QList<QByteArray> &fields, const ReadingRow &row, const QByteArray &line)
{
    const QStringList expected = expectedFields(row);
    fuzz_require(
        fields.size() == expected.size(), "a row reads back with its six fields", shown(line));
    for (qsizetype i = 0; i < fields.size(); ++i)
        fuzz_require(QString::fromUtf8(fields.at(i)) == expected.at(i),
            "every field reads back as written", shown(line));
}

void checkCsv(const ReadingRow &row, ReadingRow::CsvLineEnd end)
{
    QByteArray line;
    // The buffer starts empty, so the line holds exactly the one row appended.
    row.appendLine(line, DataFormat::Csv, end);
    const auto fields = csvFields(line, end);
    fuzz_require(fields.has_value(), "a CSV row is one CSV record", shown(line));
    checkFields(*fields, row, line);
}

void checkText(const ReadingRow &row)
{
    QByteArray line;
    row.appendLine(line, DataFormat::Text);
    fuzz_require(
        line.endsWith('\n') && line.count('\n') == 1, "a text row is one line", shown(line));
    line.chop(1);
    // Fields are split at tabs, so a tab inside any field would show up as a wrong field count.
    checkFields(line.split('\t'), row, line);
}

void checkJson(const ReadingRow &row)
{
    QByteArray line;
    row.appendJson(line, row.seq);
    fuzz_require(!line.contains('\n'), "a JSON row is one line", shown(line));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    fuzz_require(error.error == QJsonParseError::NoError && document.isObject(),
        "a JSON row is one JSON object", shown(line) + u'\n' + error.errorString());
    const QJsonObject object = document.object();
    fuzz_require(object.value(u"time").toString() == ReadingRow::localTimeText(row.time_ms),
        "the time reads back", shown(line));
    fuzz_require(
        object.value(u"elapsed_s").toDouble() == ReadingRow::elapsedText(row.elapsed).toDouble(),
        "the elapsed time reads back", shown(line));
    if (row.isEvent()) {
        fuzz_require(
            object.size() == 3, "an event row holds time, elapsed time and event", shown(line));
        fuzz_require(object.value(u"event").toString() == ReadingRow::singleLine(row.event),
            "the event text reads back", shown(line));
        return;
    }
    fuzz_require(object.size() == 6, "a reading row holds its six fields", shown(line));
    fuzz_require(object.value(u"seq").toInteger() == row.seq, "seq reads back", shown(line));
    fuzz_require(
        object.value(u"raw_count").toInteger() == row.raw, "raw count reads back", shown(line));
    fuzz_require(object.value(u"count").toInteger() == row.shown, "count reads back", shown(line));
    // Temperature must compare exactly, so its JSON number has to keep the double's full value.
    fuzz_require(object.value(u"temperature_c").toDouble() == row.temperature,
        "temperature reads back", shown(line));
}

void checkTexts(const ReadingRow &row)
{
    // ms is an optional, so text that elapsedMs refuses fails this comparison just as a wrong
    // count does.
    const auto ms = elapsedMs(ReadingRow::elapsedText(row.elapsed));
    fuzz_require(ms == row.elapsed.count(), "the elapsed time's text says its milliseconds",
        ReadingRow::elapsedText(row.elapsed) + u' ' + QString::number(row.elapsed.count()));
    // From 1970 to 2100, the time of day always has its one form.
    static const QRegularExpression timeForm(QStringLiteral(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}$"));
    // 4102444800000 ms is the first millisecond of 2100 in UTC; times outside that range are not
    // held to the form.
    if (row.time_ms >= 0 && row.time_ms <= 4'102'444'800'000)
        fuzz_require(timeForm.match(ReadingRow::localTimeText(row.time_ms)).hasMatch(),
            "a time stamp has its form", ReadingRow::localTimeText(row.time_ms));
}

void checkRow(const ReadingRow &row)
{
    checkTexts(row);
    // Both line ends are checked, because csvFields accepts only the one the row was written with.
    checkCsv(row, ReadingRow::CsvLineEnd::CrLf);
    checkCsv(row, ReadingRow::CsvLineEnd::Lf);
    checkText(row);
    checkJson(row);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    ReadingRow row;
    // Each number takes eight input bytes as they come, so negative and extreme values are
    // reached; past the input's end they are zero.
    row.time_ms = static_cast<qint64>(input.word());
    row.elapsed = std::chrono::milliseconds(static_cast<qint64>(input.word()));
    row.raw = static_cast<qint64>(input.word());
    row.shown = static_cast<qint64>(input.word());
    // The driver reads only finite temperatures.
    const double temperature = input.real();
    row.temperature = std::isfinite(temperature) ? temperature : 0.0;
    row.seq = static_cast<qint64>(input.word());
    checkRow(row);
    // The rest of the input becomes the event text. The row, already checked as a reading, is
    // checked again only when isEvent() holds for it.
    row.event = QString::fromUtf8(input.rest());
    if (row.isEvent())
        checkRow(row);
    return 0;
}
