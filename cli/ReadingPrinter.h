#pragma once

#include "Invocation.h"
#include "models/ReadingRow.h"

#include <QString>
#include <QtGlobal>

#include <chrono>

// Writes readings to standard output, each row the moment it comes, so that the output
// can feed another program: as CSV rows with a header in the form of a recording, or as
// one JSON object per line, the readings numbered from 1.
class ReadingPrinter
{
public:
    // Writes the CSV header. Throws FileAccessError, as every write does, when standard
    // output refuses it.
    explicit ReadingPrinter(Invocation::Format format = Invocation::Format::Csv);

    void print(qint64 count, double temperature);
    // A row of its own with the event's text and empty count fields.
    void printEvent(const QString &event);

private:
    void _print(ReadingRow row);

    const Invocation::Format m_format;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    qint64 m_seq = 0;
};
