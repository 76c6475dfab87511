// Opens a day at the detector's full rate: writes a recording of --rows readings (24
// million by default, about 1.3 GB) to the temporary folder unless it is there, then
// reads it back and prints the open time, rows per second and bytes held per reading.
#include "ProcessMemory.h"
#include "ProcessorTime.h"
#include "outputs/ReadingRow.h"
#include "recordings/RecordingReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <chrono>
#include <cstdio>

namespace {

// Writes the header, one event row and then rows reading lines as CSV, buffering them in memory;
// returns false if the file cannot be opened or any write is short.
bool writeRecording(const QString &path, qint64 rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes;
    ReadingRow::appendHeader(bytes);
    // A default time point serves as the recording's start, so each reading's steady time is just
    // its offset.
    const auto start = std::chrono::steady_clock::time_point {};
    ReadingRow::ofEvent(QStringLiteral("baseline 250"), { start, 1797426187125 }, start)
        .appendLine(bytes, DataFormat::Csv);
    // The detector's full rate: about 3.6 ms a reading.
    for (qint64 i = 0; i < rows; ++i) {
        // The count varies over 48,000 to 48,399; for i = 1 it is 48,000 + 7,919 % 400 = 48,319.
        const qint64 count = 48000 + (i * 7919) % 400;
        // Readings are 3,600 us apart, and the wall-clock part advances by the same offset in
        // milliseconds, so reading 10 lies 36 ms after the first.
        const auto at = std::chrono::microseconds(i * 3600);
        const Reading reading { .seq = i + 1,
            .count = count,
            .zeroed = count,
            .temperature = 23.5 + double(i % 7) * 0.01,
            .time = { start + at, 1797426187125 + at.count() / 1000 } };
        ReadingRow::of(reading, start).appendLine(bytes, DataFormat::Csv);
        // Once the buffer passes 8 << 20 = 8,388,608 bytes it is written out and cleared, which
        // keeps memory bounded however many rows are asked for.
        if (bytes.size() > (8 << 20)) {
            if (file.write(bytes) != bytes.size())
                return false;
            bytes.clear();
        }
    }
    // Writes the last partial buffer; the recording counts as written only if every byte of it
    // went out.
    return file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--rows"));
    // Index 0 is the program name, so a match must be at 1 or later; a missing or non-numeric
    // value after --rows gives 0 rows.
    const qint64 rows = at > 0 ? arguments.value(at + 1).toLongLong() : 24'000'000;
    const QString path
        = QDir(QDir::tempPath()).filePath(QStringLiteral("velmora-bench-%1.csv").arg(rows));
    if (!QFileInfo::exists(path)) {
        std::printf("writing %lld rows to %s\n", static_cast<long long>(rows), qPrintable(path));
        if (!writeRecording(path, rows)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    // Resident memory is sampled just before and after the read, so the difference is what the
    // opened recording holds.
    const double before = ProcessMemory::residentMb();
    QElapsedTimer timer;
    timer.start();
    // Processor time covers every thread, while the timer gives wall time; comparing the two shows
    // how much of the open ran in parallel.
    const double processorStart = ProcessorTime::seconds();
    const std::optional<Recording> recording = RecordingReader::read(path);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double processor = ProcessorTime::seconds() - processorStart;
    const double after = ProcessMemory::residentMb();
    const auto readings = double(recording->size());
    std::printf("file: %.2f GB, %lld readings, %lld problems\n",
        double(QFileInfo(path).size()) / 1e9, static_cast<long long>(recording->size()),
        static_cast<long long>(recording->problemCount()));
    std::printf("open: %.2f s, %.1f million rows/s (%.2f s of processor time, all threads)\n",
        seconds, readings / seconds / 1e6, processor);
    std::printf("held: %.2f bytes per reading (%.0f MB resident after, %.0f MB before)\n",
        (after - before) * 1e6 / readings, after, before);
    std::printf("peak resident, the mapped file's pages included: %.0f MB\n",
        ProcessMemory::peakResidentMb());
    return 0;
}
