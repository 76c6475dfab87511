#pragma once

#include "ErrorInfo.h"
#include "RowSink.h"
#include "measurement/ReadingOutput.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Feeds one sink from a bounded queue in a thread of its own. offer() waits while the
// queue is full, so a consumer that takes rows slowly slows the measurement to its own
// pace and memory stays bounded, while the thread that owns the writer stays free to
// stop it.
//
// offer() may be called from any thread; the rest belongs to the owner's thread, which
// gets the signals and needs a running event loop for them.
class RowWriter : public QObject, public ReadingOutput
{
    Q_OBJECT

public:
    // Over a second of rows at the fastest reading rate, so that a file's syncs, which
    // can take a while on a busy disk, seldom hold the measurement back.
    static constexpr std::size_t CAPACITY = 8192;

    explicit RowWriter(std::unique_ptr<RowSink> sink, QObject *parent = nullptr);
    // Gives up on rows not yet written.
    ~RowWriter() override;

    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    QString name() const { return m_sink->name(); }
    // Readings the sink has written so far; event rows are not counted.
    qint64 written() const { return m_written; }
    // Whether the queue holds as many rows as offer() lets it hold.
    bool isFull() const;
    // Whether the sink has been waiting for its consumer for at least `span`.
    bool isStuck(std::chrono::milliseconds span) const;

    void start();
    // Queues the row, waiting while the queue is full. False when the writer takes no
    // more rows (closed, abandoned or failed): this row is not written.
    bool offer(const ReadingRow &row);
    // As offer(), but never waits: the row is queued even beyond the capacity. For the
    // few rows of a thread that must stay free, such as event rows.
    bool offerNow(const ReadingRow &row);
    // A run's reading as a row whose elapsed time counts from the run's start, queued as
    // offer() does; an event's row queued as offerNow() does.
    void setRunStart(std::chrono::steady_clock::time_point start) { m_runStart = start; }
    void take(const Reading &reading) override;
    void takeEvent(const QString &text, const Stamp &time) override;
    // No more rows: the rows queued are written, then `finished` follows.
    void close();
    // Drops the rows queued and makes the sink give up the write under way; `finished`
    // follows.
    void abandon();

signals:
    // The sink refused rows; no more are taken. `finished` follows.
    void failed(const ErrorInfo &error);
    void finished();

private:
    bool _queue(const ReadingRow &row, bool waitForRoom);
    void _run();
    void _writeRows();
    // Waits for rows to write into `batch`; false once there are none to come.
    bool _takeRows(std::vector<ReadingRow> &batch);
    void _refuse();
    // Brackets each call of the sink, so that isStuck() can tell how long it takes.
    template <typename Call> auto _timed(Call call);

    const std::unique_ptr<RowSink> m_sink;
    std::chrono::steady_clock::time_point m_runStart;
    std::atomic<qint64> m_written = 0;
    // When the sink's call under way began; the clock's epoch while none is.
    std::atomic<std::chrono::steady_clock::time_point> m_callStarted {};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_rowsQueued;
    std::condition_variable m_spaceFreed;
    std::vector<ReadingRow> m_queue;
    bool m_closed = false;
    // Abandoned or failed.
    bool m_refused = false;
};
