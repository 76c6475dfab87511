/*
 * Hands rows from the measurement thread to a RowSink on a writer thread of its own, through a
 * queue bounded by CAPACITY. offer() blocks while the queue is full, and the writer swaps the
 * whole queue out as one batch. close() lets the queued rows drain, while abandon() drops them and
 * cancels the sink. start() must be called once before rows can leave, and finished is emitted
 * from the writer thread whether the sink succeeded or threw.
 */
#include "RowWriter.h"

#include <utility>

RowWriter::RowWriter(std::unique_ptr<RowSink> sink, QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
{
    m_queue.reserve(CAPACITY);
}

RowWriter::~RowWriter()
{
    // Abandoning first wakes a writer blocked on the queue or inside the sink, so the join does
    // not wait on a consumer.
    abandon();
    if (m_thread.joinable())
        m_thread.join();
}

void RowWriter::start()
{
    m_thread = std::thread(&RowWriter::_run, this);
}

bool RowWriter::offer(const ReadingRow &row)
{
    {
        std::unique_lock lock(m_mutex);
        m_spaceFreed.wait(
            lock, [this] { return m_queue.size() < CAPACITY || m_closed || m_refused; });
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
        if (m_sink->begin())
            _writeRows();
    } catch (...) {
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
        const qsizetype written = m_sink->write(batch);
        m_written += written;
        // A short count means cancel() made the sink give up, and the rest of the batch is
        // dropped.
        if (written < qsizetype(batch.size()))
            return;
        batch.clear();
    }
}

bool RowWriter::_takeRows(std::vector<ReadingRow> &batch)
{
    {
        std::unique_lock lock(m_mutex);
        const auto ended = [this] { return m_closed || m_refused; };
        m_rowsQueued.wait(lock, [&] { return !m_queue.empty() || ended(); });
        // After the first row, this waits up to the sink's gather time for a quarter of CAPACITY
        // to build up. With the default of zero it takes whatever is there at once.
        m_rowsQueued.wait_for(
            lock, m_sink->gatherTime(), [&] { return m_queue.size() >= CAPACITY / 4 || ended(); });
        if (m_refused || m_queue.empty())
            return false;
        std::swap(batch, m_queue);
    }
    m_spaceFreed.notify_all();
    return true;
}
