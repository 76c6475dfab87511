#include "SerialLink.h"

#include "PortOpenError.h"
#include "ReplyStream.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QSerialPort>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

// Bytes the serial layer may hold between two reads. A device that sends without end
// then waits in the kernel's buffer instead of in memory.
constexpr qint64 kReadBufferSize = 64 * 1024;

// One job handed to the link's thread, and its outcome handed back.
struct Handover
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
};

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

SerialLink::SerialLink(QString port_name, int baudrate)
    : m_port_name(std::move(port_name))
    , m_baudrate(baudrate)
    , m_thread(std::make_unique<QThread>())
    , m_context(std::make_unique<QObject>())
    , m_io(std::make_unique<Io>(m_port_name, m_baudrate))
{
    m_thread->setObjectName(QStringLiteral("serial ") + m_port_name);
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

SerialLink::~SerialLink()
{
    // The port must go in the thread it belongs to.
    run([](Io &io) { io.close(); });
    m_thread->quit();
    m_thread->wait();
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
    // The caller holds the lock until it waits, and the link's thread runs the job
    // holding it: what the caller wrote before is seen by the job, and what the job
    // wrote is seen by the caller after, with no reliance on how Qt delivers the call.
    Handover handover;
    std::unique_lock lock(handover.mutex);
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, &job, &handover] {
            const std::lock_guard held(handover.mutex);
            try {
                job(*m_io);
            } catch (...) {
                handover.error = std::current_exception();
            }
            // Set here, in the order of the jobs, so that an open and a close from two
            // threads leave the flag as they leave the port.
            m_open = m_io->isOpen();
            m_stray = m_io->strayLines();
            handover.done = true;
            handover.finished.notify_one();
        },
        Qt::QueuedConnection);
    handover.finished.wait(lock, [&handover] { return handover.done; });
    if (handover.error)
        std::rethrow_exception(handover.error);
}
