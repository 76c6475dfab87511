#include "ReadingRow.h"

#include <QDateTime>

#include <cstdlib>
#include <ctime>

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "+01:00", "-03:30", "+00:00"; seconds of historic offsets have no place in the form.
QString offsetText(int offset_seconds)
{
    const int minutes = std::abs(offset_seconds) / 60;
    return QLatin1Char(offset_seconds < 0 ? '-' : '+') + twoDigits(minutes / 60) + QLatin1Char(':')
        + twoDigits(minutes % 60);
}

// The CSV writer ends each line in CR LF.
void endWithLf(QByteArray &bytes)
{
    bytes.chop(qsizetype(csv_line_end.size()));
    bytes.append('\n');
}

} // namespace

ReadingRow ReadingRow::of(const Reading &reading, std::chrono::steady_clock::time_point start)
{
    return { .time_ms = reading.time.wall_ms,
        .elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(reading.time.monotonic - start),
        .raw = reading.count,
        .shown = reading.zeroed,
        .temperature = reading.temperature,
        .seq = reading.seq };
}

ReadingRow ReadingRow::ofEvent(
    const QString &event, const Stamp &time, std::chrono::steady_clock::time_point start)
{
    return { .time_ms = time.wall_ms,
        .elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(time.monotonic - start),
        .event = event };
}

// Qt's local time conversion rereads the zone (tzset) every time, which frees and
// allocates the C library's zone state; from two threads at once only the library's
// hidden lock keeps that apart. localtime_r uses the zone as last read and changes
// nothing: a thread that formats rows has the zone read (tzset) before it starts.
QString ReadingRow::localTimeText(qint64 time_ms)
{
    const qint64 ms = ((time_ms % 1000) + 1000) % 1000;
    const auto seconds = static_cast<std::time_t>((time_ms - ms) / 1000);
    std::tm local {};
    if (!localtime_r(&seconds, &local)) {
        // Beyond what the C library can convert: the same instant in UTC.
        return QDateTime::fromMSecsSinceEpoch(time_ms, Qt::UTC)
                   .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
            + offsetText(0);
    }
    const QDateTime wall(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
        QTime(local.tm_hour, local.tm_min, local.tm_sec, int(ms)), Qt::UTC);
    return wall.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        + offsetText(int(local.tm_gmtoff));
}

QString ReadingRow::elapsedText(std::chrono::milliseconds elapsed)
{
    // Negative for a reading taken just before its output started; the sign goes in
    // front, not between the seconds and their decimals.
    const qint64 ms = elapsed.count();
    const quint64 magnitude = ms < 0 ? 0 - static_cast<quint64>(ms) : static_cast<quint64>(ms);
    return (ms < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 1000)
        + QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
}

QString ReadingRow::temperatureText(double temperature)
{
    QString text = QString::number(temperature, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QLatin1Char('.');
    const qsizetype decimals = text.size() - text.indexOf(QLatin1Char('.')) - 1;
    if (decimals < 2)
        text += QString(2 - decimals, QLatin1Char('0'));
    return text;
}

QString ReadingRow::singleLine(const QString &text)
{
    QString line = text;
    for (QChar &character : line) {
        if (character.category() == QChar::Other_Control
            || character.category() == QChar::Separator_Line
            || character.category() == QChar::Separator_Paragraph)
            character = QLatin1Char(' ');
    }
    return line;
}

QStringList ReadingRow::header()
{
    return { QStringLiteral("time"), QStringLiteral("elapsed_s"), QStringLiteral("raw_count"),
        QStringLiteral("count"), QStringLiteral("temperature_c"), QStringLiteral("event") };
}

void ReadingRow::appendHeader(QByteArray &bytes, CsvLineEnd end)
{
    const QStringList names = header();
    append_csv_line(bytes, DataRow(names.cbegin(), names.cend()));
    if (end == CsvLineEnd::Lf)
        endWithLf(bytes);
}

void ReadingRow::appendLine(QByteArray &bytes, DataFormat format, CsvLineEnd end) const
{
    DataRow cells { localTimeText(time_ms), elapsedText(elapsed) };
    // An event row leaves the count and temperature fields empty.
    if (isEvent())
        cells << QVariant() << QVariant() << QVariant() << singleLine(event);
    else
        cells << raw << shown << temperatureText(temperature) << QVariant();
    if (format == DataFormat::Csv)
        append_csv_line(bytes, cells);
    else
        append_text_line(bytes, cells);
    if (format == DataFormat::Csv && end == CsvLineEnd::Lf)
        endWithLf(bytes);
}

void ReadingRow::appendJson(QByteArray &bytes, qint64 seq) const
{
    if (isEvent()) {
        // The one line's text needs only its backslashes and quotes escaped.
        QString text = singleLine(event);
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        bytes += "{\"time\": \"" + localTimeText(time_ms).toLatin1() + "\", \"elapsed_s\": "
            + elapsedText(elapsed).toLatin1() + ", \"event\": \"" + text.toUtf8() + "\"}";
        return;
    }
    // Every value is a number or a time stamp of digits and signs: nothing to escape.
    bytes += "{\"seq\": " + QByteArray::number(seq) + ", \"time\": \""
        + localTimeText(time_ms).toLatin1() + "\", \"elapsed_s\": "
        + elapsedText(elapsed).toLatin1() + ", \"raw_count\": " + QByteArray::number(raw)
        + ", \"count\": " + QByteArray::number(shown)
        + ", \"temperature_c\": " + temperatureText(temperature).toLatin1() + '}';
}
