#include "StandardOutput.h"

#include "FileAccessError.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr int FOREVER = -1;
constexpr int ERROR_PATIENCE_MS = 1000;

enum class Outcome { Written, GaveUp, Failed };

// Waits up to `timeout_ms` at a time for the descriptor to take more, and gives up as
// soon as `wake` is readable (-1: nothing wakes it). Failed leaves errno set.
Outcome writeAll(int fd, const char *data, qsizetype size, int wake, int timeout_ms)
{
    while (size > 0) {
        pollfd ready[] = { { fd, POLLOUT, 0 }, { wake, POLLIN, 0 } };
        const int count = ::poll(ready, 2, timeout_ms);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Outcome::Failed;
        if (count == 0 || ready[1].revents != 0)
            return Outcome::GaveUp;
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        // EAGAIN: whoever opened the descriptor made it non-blocking; poll waits instead.
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (written <= 0)
            return Outcome::Failed;
        data += written;
        size -= written;
    }
    return Outcome::Written;
}

} // namespace

void StandardOutput::write(const QByteArray &bytes)
{
    writeUnlessWoken(bytes, -1);
}

bool StandardOutput::writeUnlessWoken(const QByteArray &bytes, int wake)
{
    const Outcome outcome = writeAll(STDOUT_FILENO, bytes.constData(), bytes.size(), wake, FOREVER);
    if (outcome == Outcome::Failed)
        throw FileAccessError(
            QStringLiteral("Cannot write to standard output: %1").arg(qt_error_string(errno)));
    return outcome == Outcome::Written;
}

void StandardOutput::printLine(const QString &text)
{
    write(text.toLocal8Bit() + '\n');
}

void StandardOutput::printError(const QString &text)
{
    writeError(QStringLiteral("velmora-cli: %1\n").arg(text).toLocal8Bit());
}

void StandardOutput::writeError(const QByteArray &bytes)
{
    writeAll(STDERR_FILENO, bytes.constData(), bytes.size(), -1, ERROR_PATIENCE_MS);
}

void StandardOutput::showNow(const QByteArray &bytes)
{
    writeAll(STDERR_FILENO, bytes.constData(), bytes.size(), -1, 0);
}
