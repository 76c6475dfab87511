#include "ReadingPrinter.h"

#include "StandardOutput.h"
#include "models/ReadingRow.h"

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
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_started);
    const ReadingRow row { QDateTime::currentMSecsSinceEpoch(), elapsed, count, count,
        temperature };
    QByteArray line;
    if (m_format == Invocation::Format::Jsonl) {
        row.appendJson(line, ++m_seq);
        line += '\n';
    } else {
        row.appendLine(line, DataFormat::Csv);
    }
    StandardOutput::write(line);
}
