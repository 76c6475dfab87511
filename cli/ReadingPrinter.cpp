/*
 * Turns each reading or event into one row on standard output at once: CSV after a header that the
 * constructor writes, or one JSON object per line. Every row is stamped with the wall-clock time
 * and the time since construction when it is printed.
 */
#include "ReadingPrinter.h"

#include "StandardOutput.h"

#include <QDateTime>

ReadingPrinter::ReadingPrinter(Invocation::Format format)
    : m_format(format)
{
    if (m_format == Invocation::Format::Jsonl)
        return;
    QByteArray header;
    ReadingRow::appendHeader(header);
    StandardOutput::write(header);
}

void ReadingPrinter::print(qint64 count, double temperature)
{
    _print({ .raw = count, .shown = count, .temperature = temperature });
}

void ReadingPrinter::printEvent(const QString &event)
{
    _print({ .event = event });
}

void ReadingPrinter::_print(ReadingRow row)
{
    row.time_ms = QDateTime::currentMSecsSinceEpoch();
    row.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_started);
    QByteArray line;
    if (m_format == Invocation::Format::Jsonl) {
        // Events keep the number of the last reading, so the first reading is 1 and events never
        // shift the count.
        if (!row.isEvent())
            ++m_seq;
        row.appendJson(line, m_seq);
        line += '\n';
    } else {
        row.appendLine(line, DataFormat::Csv);
    }
    StandardOutput::write(line);
}
