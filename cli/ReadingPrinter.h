#pragma once

#include "models/ReadingRow.h"

#include <QString>
#include <QtGlobal>

#include <chrono>

// Writes readings to standard output as CSV rows with a header, each row the moment
// it comes, in the form of a recording, so that the output can feed another program.
class ReadingPrinter
{
public:
    // Writes the header. Throws FileAccessError, as every write does, when standard
    // output refuses it.
    ReadingPrinter();

    void print(qint64 count, double temperature);
    // A row of its own with the event's text and empty count fields.
    void printEvent(const QString &event);

private:
    void _print(ReadingRow row);

    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};
