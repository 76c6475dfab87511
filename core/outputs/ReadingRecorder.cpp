/*
 * Records readings and events to a file on a writer thread. record() and recordEvent() give each
 * row its elapsed time since m_started and append it to m_queue under m_mutex. Every
 * WRITE_INTERVAL, or on a stop, _writeLoop() takes the whole queue and appends its formatted lines
 * to the RecordingFile outside the lock. A write failure is left in m_failure, and the timer's
 * _report() in the owner's thread picks it up, emits the signals and releases the file. finish()
 * stops accepting, lets the writer write its last batch, joins it and reports once more.
 */
#include "ReadingRecorder.h"

#include "RecordingFile.h"
#include "util/LoggingFunctions.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcRecorder, "src.models.ReadingRecorder")

} // namespace

ReadingRecorder::ReadingRecorder(QObject *parent)
    : QObject(parent)
    , m_reportTimer(new QTimer(this))
{
    // The writer thread only leaves its counts and failure behind the mutex and atomics;
    // this thread looks at them each interval, so nothing else passes between the two.
    m_reportTimer->setInterval(WRITE_INTERVAL);
    connect(m_reportTimer, &QTimer::timeout, this, &ReadingRecorder::_report);
}

ReadingRecorder::~ReadingRecorder()
{
    finish();
}

void ReadingRecorder::start(const QString &path)
{
    start(path, std::chrono::steady_clock::now());
}

void ReadingRecorder::start(const QString &path, std::chrono::steady_clock::time_point from)
{
    // A new start first ends any recording still running.
    finish();
    const DataFormat format = data_format(path);
    // The file is made and the CSV header written before any state changes, so a throw here leaves
    // the recorder stopped.
    auto file = std::make_unique<RecordingFile>(path);
    if (format == DataFormat::Csv) {
        QByteArray header;
        ReadingRow::appendHeader(header);
        file->append(header);
    }
    log_message(lcRecorder(), QStringLiteral("Recording to %1").arg(path));

    m_path = path;
    m_format = format;
    m_file = std::move(file);
    m_rowsReported = 0;
    m_rowsRecorded = 0;
    m_rowsWritten = 0;
    m_readingsWritten = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_failure.reset();
        m_stopping = false;
        m_accepting = true;
        m_started = from;
    }
    // The zone its rows' local times use, read before the thread that formats them.
    tzset();
    m_writer = std::thread(&ReadingRecorder::_writeLoop, this);
    m_reportTimer->start();
}

void ReadingRecorder::record(const Reading &reading)
{
    // The elapsed time is left empty here; _queue() sets it from the reading's monotonic time.
    _queue(ReadingRow::of(reading, {}), reading.time.monotonic);
}

void ReadingRecorder::recordEvent(const QString &event, const Stamp &time)
{
    if (!event.isEmpty())
        _queue(ReadingRow::ofEvent(event, time, {}), time.monotonic);
}

void ReadingRecorder::record(qint64 raw, qint64 shown, double temperature)
{
    record({ .count = raw, .zeroed = shown, .temperature = temperature, .time = _now() });
}

void ReadingRecorder::recordEvent(const QString &event)
{
    recordEvent(event, _now());
}

Stamp ReadingRecorder::_now() const
{
    return { std::chrono::steady_clock::now(), QDateTime::currentMSecsSinceEpoch() };
}

void ReadingRecorder::_queue(ReadingRow row, std::chrono::steady_clock::time_point happened)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const std::lock_guard lock(m_mutex);
    // A row stamped before the start would get a negative elapsed time, so it is left out.
    if (!m_accepting || happened < m_started)
        return;
    row.elapsed = duration_cast<milliseconds>(happened - m_started);
    const bool reading = !row.isEvent();
    m_queue.push_back(std::move(row));
    if (reading)
        ++m_rowsRecorded;
}

void ReadingRecorder::finish()
{
    if (!m_writer.joinable())
        return;
    _stopWriter();
    m_reportTimer->stop();
    m_file.reset();
    log_message(lcRecorder(),
        QStringLiteral("Recording to %1 ended with %2 rows").arg(m_path).arg(m_rowsWritten));
    _report();
}

bool ReadingRecorder::isRecording() const
{
    const std::lock_guard lock(m_mutex);
    return m_accepting;
}

void ReadingRecorder::_stopWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_accepting = false;
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

void ReadingRecorder::_writeLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Wakes when stopping is set, or after WRITE_INTERVAL with whatever has gathered.
        m_wake.wait_for(lock, WRITE_INTERVAL, [this] { return m_stopping; });
        const std::vector<ReadingRow> rows = std::exchange(m_queue, {});
        // Read under the same lock as the queue is taken. _stopWriter() ends accepting at the same
        // moment, so the last batch holds every row that was accepted.
        const bool last = m_stopping;
        lock.unlock();
        // After a failed write the thread ends on its own; _report() joins it.
        if (!rows.empty() && !_writeRows(rows))
            return;
        if (last)
            return;
        lock.lock();
    }
}

bool ReadingRecorder::_writeRows(const std::vector<ReadingRow> &rows)
{
    QByteArray lines;
    lines.reserve(static_cast<qsizetype>(rows.size()) * 64);
    for (const ReadingRow &row : rows)
        row.appendLine(lines, m_format);
    bool written = true;
    try {
        m_file->append(lines);
        m_readingsWritten += std::count_if(
            rows.cbegin(), rows.cend(), [](const ReadingRow &row) { return !row.isEvent(); });
        m_rowsWritten += static_cast<qint64>(rows.size());
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_failure = ErrorInfo::fromCurrentException();
        m_accepting = false;
        m_queue.clear();
        written = false;
    }
    return written;
}

// In the recorder's thread, so that receivers see the signals there; at each interval
// while recording, and once more when the recording ends.
void ReadingRecorder::_report()
{
    std::optional<ErrorInfo> failure;
    {
        const std::lock_guard lock(m_mutex);
        failure = std::exchange(m_failure, std::nullopt);
    }
    const qint64 written = m_rowsWritten;
    if (written != m_rowsReported) {
        m_rowsReported = written;
        emit rowsWrittenChanged(written);
    }
    if (!failure)
        return;
    // The writer has ended on its own.
    if (m_writer.joinable())
        m_writer.join();
    m_reportTimer->stop();
    m_file.reset();
    log_traceback(lcRecorder(), *failure);
    emit failed(m_path, written, *failure);
}
