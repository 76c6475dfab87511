#include "ReadingPrinter.h"

#include "StandardOutput.h"
#include "models/ReadingRow.h"

#include <QDateTime>

ReadingPrinter::ReadingPrinter()
{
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
    row.appendLine(line, DataFormat::Csv);
    StandardOutput::write(line);
}
