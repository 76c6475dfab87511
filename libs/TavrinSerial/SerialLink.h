#pragma once

#include "SerialProtocol.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// How long an exchange may take to write its command, and to receive the whole reply line.
struct ExchangeTimeouts
{
    std::chrono::milliseconds write;
    std::chrono::milliseconds read;
};

// One serial port and the thread that owns it. Every operation runs on that thread,
// one after the other, while the caller waits; so a port is only ever used by the
// thread it belongs to, two exchanges can never mix their bytes, and any thread may
// call. The reply accounting (ReplyStream) lives as long as the link, across
// openings of the port, so a late reply is recognised whenever it comes in.
class SerialLink
{
public:
    SerialLink(QString port_name, int baudrate);
    ~SerialLink();

    SerialLink(const SerialLink &) = delete;
    SerialLink &operator=(const SerialLink &) = delete;

    QString portName() const { return m_port_name; }

    // Opens the port and holds it until close(). Throws PortOpenError with the
    // serial layer's own text.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // Writes the framed command and waits for its reply line. On the held port, or
    // else on the port opened for this exchange alone (PortOpenError when it cannot
    // be) and closed again. A failure of the serial layer throws SerialPortError;
    // running out of read time is not a failure.
    ReplyLine exchange(const QByteArray &framed, ExchangeTimeouts timeouts);

    // Lines with something in them that answered no command, over the link's life
    // (ReplyStream::strayLines). A count that only grows.
    quint64 strayLines() const { return m_stray; }

private:
    class Io;
    class Runner;

    void run(const std::function<void(Io &)> &job);

    const QString m_port_name;
    const int m_baudrate;
    std::atomic_bool m_open = false;
    std::atomic<quint64> m_stray = 0;
    // Holds the port; its jobs run on m_thread, which it outlives.
    std::unique_ptr<Runner> m_runner;
    std::thread m_thread;
};
