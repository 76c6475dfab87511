#include "SerialLink.h"

#include "PortOpenError.h"
#include "ReplyStream.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSerialPort>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Bytes the serial layer may hold between two reads. A device that sends without end
// then waits in the kernel's buffer instead of in memory.
constexpr qint64 kReadBufferSize = 64 * 1024;

} // namespace

// The port and the reply accounting, used on the link's thread only.
class SerialLink::Io
{
public:
    Io(QString port_name, int baudrate)
        : m_port_name(std::move(port_name))
        , m_baudrate(baudrate)
    { }

    void open()
    {
        auto port = std::make_unique<QSerialPort>();
        port->setPortName(m_port_name);
        port->setBaudRate(m_baudrate);
        port->setReadBufferSize(kReadBufferSize);
        if (!port->open(QIODevice::ReadWrite))
            throw PortOpenError(port->errorString());
        m_port = std::move(port);
    }

    void close()
    {
        if (!m_port)
            return;
        // Bytes already delivered still belong to the reply accounting.
        m_stream.append(m_port->readAll());
        m_port->close();
        m_port.reset();
    }

    bool isOpen() const { return m_port != nullptr; }
    quint64 strayLines() const { return m_stream.strayLines(); }

    ReplyLine exchange(const QByteArray &framed, ExchangeTimeouts timeouts)
    {
        takeArrivedInput();
        m_stream.beginExchange(expected_reply_word(framed));
        write(framed, timeouts.write);

        // The time-out covers the whole line, however many pieces it arrives in.
        const QDeadlineTimer deadline(timeouts.read);
        while (true) {
            if (auto reply = m_stream.takeReply())
                return *reply;
            if (deadline.hasExpired())
                return m_stream.giveUp();
            waitForInput(deadline);
        }
    }

private:
    // Also what has reached the system but not yet the serial layer, so that a line
    // sent before the command is not taken for one sent after it.
    void takeArrivedInput()
    {
        m_stream.append(m_port->readAll());
        if (m_port->waitForReadyRead(0))
            m_stream.append(m_port->readAll());
    }

    void write(const QByteArray &framed, std::chrono::milliseconds timeout)
    {
        m_port->clearError();
        if (m_port->write(framed) != framed.size())
            throw SerialPortError(m_port->errorString());
        const QDeadlineTimer deadline(timeout);
        while (m_port->bytesToWrite() > 0) {
            m_port->clearError();
            if (m_port->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
                continue;
            if (m_port->error() == QSerialPort::TimeoutError || deadline.hasExpired())
                throw SerialPortError(QStringLiteral("Write timed out"));
            throw SerialPortError(m_port->errorString());
        }
    }

    void waitForInput(const QDeadlineTimer &deadline)
    {
        m_port->clearError();
        if (m_port->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            m_stream.append(m_port->readAll());
        else if (m_port->error() != QSerialPort::TimeoutError
            && m_port->error() != QSerialPort::NoError)
            throw SerialPortError(m_port->errorString());
    }

    const QString m_port_name;
    const int m_baudrate;
    std::unique_ptr<QSerialPort> m_port;
    ReplyStream m_stream;
};

// Runs the jobs handed to the link's thread one at a time, in the order they came.
// Jobs and their outcomes pass through the runner's own lock, and the thread runs
// no event loop: nothing reaches it by a way the lock does not order.
class SerialLink::Runner
{
public:
    // One job, and its outcome handed back; lives in the caller's frame.
    struct Handover
    {
        explicit Handover(const std::function<void(Io &)> &job)
            : job(job)
        { }

        const std::function<void(Io &)> &job;
        bool done = false;
        std::exception_ptr error;
    };

    explicit Runner(SerialLink &link)
        : m_link(link)
        , m_io(link.m_port_name, link.m_baudrate)
    { }

    // Runs the job on the link's thread and waits for it; rethrows what it threw.
    void run(const std::function<void(Io &)> &job)
    {
        Handover handover(job);
        std::unique_lock lock(m_mutex);
        m_pending.push_back(&handover);
        m_changed.notify_all();
        m_changed.wait(lock, [&handover] { return handover.done; });
        if (handover.error)
            std::rethrow_exception(handover.error);
    }

    // The link's thread: runs the jobs as they come until stop().
    void serve()
    {
        // Gives the thread the event dispatcher the serial port registers with; the
        // port is only ever waited on, so the loop never runs.
        const QEventLoop dispatcher;
        while (Handover *handover = next()) {
            try {
                handover->job(m_io);
            } catch (...) {
                handover->error = std::current_exception();
            }
            // Set here, in the order of the jobs, so that an open and a close from
            // two threads leave the flag as they leave the port.
            m_link.m_open = m_io.isOpen();
            m_link.m_stray = m_io.strayLines();
            const std::lock_guard lock(m_mutex);
            handover->done = true;
            m_changed.notify_all();
        }
        const std::lock_guard lock(m_mutex);
        m_served = true;
        m_changed.notify_all();
    }

    // Ends serve() once the jobs handed in are done, and waits for it.
    void stop()
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_served; });
    }

private:
    Handover *next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_pending.empty() || m_stopping; });
        if (m_pending.empty())
            return nullptr;
        Handover *handover = m_pending.front();
        m_pending.pop_front();
        return handover;
    }

    SerialLink &m_link;
    // Used on the link's thread only.
    Io m_io;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Handover *> m_pending;
    bool m_stopping = false;
    bool m_served = false;
};

SerialLink::SerialLink(QString port_name, int baudrate)
    : m_port_name(std::move(port_name))
    , m_baudrate(baudrate)
    , m_runner(std::make_unique<Runner>(*this))
    , m_thread([runner = m_runner.get()] { runner->serve(); })
{ }

SerialLink::~SerialLink()
{
    // The port must go in the thread it belongs to.
    run([](Io &io) { io.close(); });
    m_runner->stop();
    m_thread.join();
}

void SerialLink::open()
{
    run([](Io &io) {
        io.close();
        io.open();
    });
}

void SerialLink::close()
{
    run([](Io &io) { io.close(); });
}

ReplyLine SerialLink::exchange(const QByteArray &framed, ExchangeTimeouts timeouts)
{
    ReplyLine reply;
    run([&](Io &io) {
        if (io.isOpen()) {
            reply = io.exchange(framed, timeouts);
            return;
        }
        io.open();
        try {
            reply = io.exchange(framed, timeouts);
        } catch (...) {
            io.close();
            throw;
        }
        io.close();
    });
    return reply;
}

void SerialLink::run(const std::function<void(Io &)> &job)
{
    m_runner->run(job);
}
