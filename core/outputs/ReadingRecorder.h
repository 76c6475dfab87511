#pragma once

#include "DataFormats.h"
#include "ErrorInfo.h"
#include "ReadingRow.h"
#include "measurement/ReadingOutput.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QTimer;
class RecordingFile;

// Records every reading it is given to a ".csv" or ".txt" file, one row each, and every
// event (a marker, the detector lost or back) as a row of its own. The file is held open
// by a writer thread of the recorder's own, which every WRITE_INTERVAL hands the rows
// queued since to the file in one write call and syncs it; so a crash or a power cut
// costs at most the rows of the last interval, and never leaves a torn row.
//
// record() and recordEvent() may be called from any thread and only queue; everything
// else belongs to the thread the recorder lives in, which needs a running event loop for
// the signals.
class ReadingRecorder : public QObject, public ReadingOutput
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds WRITE_INTERVAL { 250 };

    explicit ReadingRecorder(QObject *parent = nullptr);
    // Finishes a recording still running.
    ~ReadingRecorder() override;

    // Creates the file, or truncates it (the caller has confirmed any overwrite), and
    // writes the ".csv" header; the suffix chooses the form as the data file writer
    // does. InvalidValueError for another suffix, FileAccessError when the file cannot
    // be created. A recording still running is finished first.
    void start(const QString &path);
    // The same, for a recording that holds the readings and events from `from` on.
    void start(const QString &path, std::chrono::steady_clock::time_point from);
    // Queues the reading's row with the time the reading carries; cheap. Ignored while not
    // recording, and for a reading taken before the recording started.
    void record(const Reading &reading);
    // Queues the event's row, with empty count and temperature fields, at its time.
    // Ignored while not recording, for an empty text, and for an event from before the
    // recording started.
    void recordEvent(const QString &event, const Stamp &time);
    // For a caller without a measurement's clock: the reading or event as of now.
    void record(qint64 raw, qint64 shown, double temperature);
    void recordEvent(const QString &event);

    void take(const Reading &reading) override { record(reading); }
    void takeEvent(const QString &text, const Stamp &time) override { recordEvent(text, time); }
    // Writes and syncs every queued row, then closes the file. A failure of that last
    // write is reported through `failed` before it returns. Does nothing when idle.
    void finish();

    // From start until finish or a write failure.
    bool isRecording() const;
    QString path() const { return m_path; }
    // Readings handed to record() during the recording; event rows are not counted.
    qint64 rowsRecorded() const { return m_rowsRecorded; }
    // Rows known to be on the disk, written and synced: readings and events.
    qint64 rowsWritten() const { return m_rowsWritten; }
    // The readings among them.
    qint64 readingsWritten() const { return m_readingsWritten; }

signals:
    // The recording ended because the file could not be written; the file holds
    // exactly the first rows_written rows.
    void failed(const QString &path, qint64 rows_written, const ErrorInfo &error);
    void rowsWrittenChanged(qint64 rows_written);

private:
    void _queue(ReadingRow row, std::chrono::steady_clock::time_point happened);
    Stamp _now() const;
    void _writeLoop();
    // False when the rows could not be written; the recording has then ended.
    bool _writeRows(const std::vector<ReadingRow> &rows);
    void _report();
    void _stopWriter();

    // Owned by the recorder's thread; the file is used by the writer thread while it runs.
    QString m_path;
    DataFormat m_format = DataFormat::Csv;
    std::unique_ptr<RecordingFile> m_file;
    std::thread m_writer;
    QTimer *const m_reportTimer;
    qint64 m_rowsReported = 0;

    // Shared with record() callers and the writer thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<ReadingRow> m_queue;
    bool m_accepting = false;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_started;
    std::optional<ErrorInfo> m_failure;
    std::atomic<qint64> m_rowsRecorded = 0;
    std::atomic<qint64> m_rowsWritten = 0;
    std::atomic<qint64> m_readingsWritten = 0;
};
