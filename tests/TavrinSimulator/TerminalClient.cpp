/*
 * Opens a terminal device for reading and writing without making it the controlling terminal, and
 * puts it in raw mode so bytes pass through unchanged. Reads take one byte at a time behind poll,
 * so a deadline bounds every wait.
 */
#include "TerminalClient.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

TerminalClient::TerminalClient(const QString &path)
    : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY))
{
    termios settings {};
    // If the open fails or the device is not a terminal, raw mode is skipped; isOpen reports only
    // whether the descriptor opened.
    if (m_fd >= 0 && ::tcgetattr(m_fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(m_fd, TCSANOW, &settings);
    }
}

TerminalClient::~TerminalClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TerminalClient::write(const QByteArray &bytes)
{
    // A short write counts as failure; nothing is retried.
    return ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

QByteArray TerminalClient::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QByteArray line;
    while (!line.endsWith('\n')) {
        // Rounding up means a remainder under 1 ms still polls once rather than ending the read
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd { m_fd, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char byte = 0;
        if (::read(m_fd, &byte, 1) != 1)
            break;
        line.append(byte);
    }
    return line;
}

bool TerminalClient::hungUp(std::chrono::milliseconds timeout)
{
    pollfd fd { m_fd, POLLIN, 0 };
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    // A hang-up or error event means the other side is gone; otherwise one byte is read, where end
    // of file or a read error means gone, and a real byte (now consumed) gives false.
    if (fd.revents & (POLLHUP | POLLERR))
        return true;
    char byte = 0;
    return ::read(m_fd, &byte, 1) <= 0;
}
