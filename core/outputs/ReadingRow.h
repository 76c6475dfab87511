#pragma once

#include "DataFormats.h"
#include "measurement/Reading.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// One row of a recording: when it came, by the wall clock and by a monotonic clock
// since the recording started; for a reading, the detector's count, the count as the
// console shows it after zeroing and the temperature in degrees Celsius; for an event
// (a marker, the detector lost or back), its text and no count or temperature.
struct ReadingRow
{
    // CSV lines end in CR LF like the saved data files; Lf suits the shell's pipelines.
    enum class CsvLineEnd { CrLf, Lf };

    qint64 time_ms = 0; // milliseconds since the epoch
    std::chrono::milliseconds elapsed { 0 };
    qint64 raw = 0;
    qint64 shown = 0;
    double temperature = 0.0;
    // Empty for a reading.
    QString event {};
    // The reading's number in its run; 0 for an event.
    qint64 seq = 0;

    bool isEvent() const { return !event.isEmpty(); }

    // The reading's row, its elapsed time counted from `start`.
    static ReadingRow of(const Reading &reading, std::chrono::steady_clock::time_point start);
    // An event's row, at `time`.
    static ReadingRow ofEvent(
        const QString &event, const Stamp &time, std::chrono::steady_clock::time_point start);

    // "2026-12-16T14:03:07.125+01:00": local time with milliseconds and the offset
    // from UTC, "+00:00" for UTC itself.
    static QString localTimeText(qint64 time_ms);
    // Seconds with three decimals: "12.345".
    static QString elapsedText(std::chrono::milliseconds elapsed);
    // At least the two decimals of the detector's resolution, and every digit it
    // reported beyond them: "23.50", "23.456".
    static QString temperatureText(double temperature);
    // The text on one line: tabs, line breaks and other control characters become
    // blanks, so that no row of either form is ever split.
    static QString singleLine(const QString &text);

    static QStringList header();
    // The header as a CSV line; the text form has none, like the saved data files.
    static void appendHeader(QByteArray &bytes, CsvLineEnd end = CsvLineEnd::CrLf);
    // The row as one line: CSV, or TAB-separated text with the platform's line end.
    void appendLine(QByteArray &bytes, DataFormat format, CsvLineEnd end = CsvLineEnd::CrLf) const;
    // The row as one JSON object, numbered by seq, with the numbers written exactly as
    // a recording writes them: {"seq": 1, "time": "...", "elapsed_s": 12.345, ...}. An
    // event row has no number, as seq counts readings: {"time": "...", "elapsed_s":
    // 12.345, "event": "marker 1: lamp off"}.
    void appendJson(QByteArray &bytes, qint64 seq) const;
};
