#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// A bare client of a terminal device: raw mode, plain reads and writes, so the
// simulator's bytes can be checked exactly as they arrive.
class TerminalClient
{
public:
    explicit TerminalClient(const QString &path);
    ~TerminalClient();

    TerminalClient(const TerminalClient &) = delete;
    TerminalClient &operator=(const TerminalClient &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool write(const QByteArray &bytes);
    // The bytes up to and including the first line feed, or whatever arrived
    // before the time-out.
    QByteArray readLine(std::chrono::milliseconds timeout);
    // True once the other side has gone (end of file or an error on read).
    bool hungUp(std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
};
