/*
 * Runs one sink on a thread of its own, fed by a queue under a mutex. Producers push rows through
 * _queue and wait on m_spaceFreed when offer() finds the queue full. The thread swaps the whole
 * queue out in _takeRows and hands it to the sink in _writeRows. close() lets the queued rows
 * drain. abandon() and any exception from the sink set m_refused, which empties the queue and
 * wakes every waiter.
 */
#include "RowWriter.h"

#include <QScopeGuard>

#include <algorithm>
#include <ctime>
#include <utility>

RowWriter::RowWriter(std::unique_ptr<RowSink> sink, QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
{
    // _takeRows swaps this vector with _writeRows' batch, which is reserved to the same size, so
    // that storage is reused instead of reallocated.
    m_queue.reserve(CAPACITY);
}

RowWriter::~RowWriter()
{
    abandon();
    if (m_thread.joinable())
        m_thread.join();
}

bool RowWriter::isStuck(std::chrono::milliseconds span) const
{
    const auto started = m_callStarted.load();
    return started != std::chrono::steady_clock::time_point {}
    && std::chrono::steady_clock::now() - started >= span;
}

template <typename Call> auto RowWriter::_timed(Call call)
{
    m_callStarted = std::chrono::steady_clock::now();
    const auto done
        = qScopeGuard([this] { m_callStarted = std::chrono::steady_clock::time_point {}; });
    return call();
}

void RowWriter::start()
{
    // The zone its rows' local times use, read before the thread that formats them.
    tzset();
    m_thread = std::thread(&RowWriter::_run, this);
}

bool RowWriter::isFull() const
{
    const std::lock_guard lock(m_mutex);
    return m_queue.size() >= CAPACITY;
}

bool RowWriter::offer(const ReadingRow &row)
{
    return _queue(row, true);
}

bool RowWriter::offerNow(const ReadingRow &row)
{
    return _queue(row, false);
}

void RowWriter::take(const Reading &reading)
{
    offer(ReadingRow::of(reading, m_runStart));
}

void RowWriter::takeEvent(const QString &text, const Stamp &time)
{
    offerNow(ReadingRow::ofEvent(text, time, m_runStart));
}

bool RowWriter::_queue(const ReadingRow &row, bool waitForRoom)
{
    {
        std::unique_lock lock(m_mutex);
        if (waitForRoom)
            m_spaceFreed.wait(
                lock, [this] { return m_queue.size() < CAPACITY || m_closed || m_refused; });
        // This is checked after the wait because close() or a refusal may be what woke it; such a
        // row is dropped and the caller gets false.
        if (m_closed || m_refused)
            return false;
        m_queue.push_back(row);
    }
    m_rowsQueued.notify_one();
    return true;
}

void RowWriter::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_rowsQueued.notify_one();
    m_spaceFreed.notify_all();
}

void RowWriter::abandon()
{
    // The queue is refused first, which frees offers blocked on a full queue before the sink is
    // told to give up its pending call.
    _refuse();
    m_sink->cancel();
}

void RowWriter::_refuse()
{
    {
        const std::lock_guard lock(m_mutex);
        m_refused = true;
        m_queue.clear();
    }
    m_rowsQueued.notify_one();
    m_spaceFreed.notify_all();
}

void RowWriter::_run()
{
    try {
        if (_timed([this] { return m_sink->begin(); }))
            _writeRows();
    } catch (...) {
        // No thread drains the queue after this point, so refusing is what releases offers still
        // waiting for room.
        _refuse();
        emit failed(ErrorInfo::fromCurrentException());
    }
    emit finished();
}

void RowWriter::_writeRows()
{
    std::vector<ReadingRow> batch;
    batch.reserve(CAPACITY);
    while (_takeRows(batch)) {
        for (std::span<const ReadingRow> rest(batch); !rest.empty();) {
            const qsizetype written = _timed([this, rest] { return m_sink->write(rest); });
            // Zero means cancel() made the sink give up; the rest of the batch is dropped and _run
            // emits finished.
            if (written == 0)
                return;
            const auto done = rest.first(std::size_t(written));
            // Only readings count toward written(): a batch of 3 readings and 1 event, all
            // written, adds 3.
            m_written += std::count_if(
                done.begin(), done.end(), [](const ReadingRow &row) { return !row.isEvent(); });
            rest = rest.subspan(std::size_t(written));
        }
        batch.clear();
    }
}

bool RowWriter::_takeRows(std::vector<ReadingRow> &batch)
{
    {
        std::unique_lock lock(m_mutex);
        const auto ended = [this] { return m_closed || m_refused; };
        m_rowsQueued.wait(lock, [&] { return !m_queue.empty() || ended(); });
        // Once rows are waiting, this waits up to the sink's gatherTime for CAPACITY / 4 (2048)
        // rows to collect; with the default of zero it returns at once.
        m_rowsQueued.wait_for(
            lock, m_sink->gatherTime(), [&] { return m_queue.size() >= CAPACITY / 4 || ended(); });
        // After close() the rows still queued are taken; after a refusal none are. An empty queue
        // here means closed with nothing left.
        if (m_refused || m_queue.empty())
            return false;
        std::swap(batch, m_queue);
    }
    m_spaceFreed.notify_all();
    return true;
}
