#include "StandardOutput.h"

#include "FileAccessError.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {

// False with errno set when the descriptor refused the bytes.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

void StandardOutput::write(const QByteArray &bytes)
{
    if (!writeAll(STDOUT_FILENO, bytes.constData(), bytes.size()))
        throw FileAccessError(
            QStringLiteral("Cannot write to standard output: %1").arg(qt_error_string(errno)));
}

void StandardOutput::printLine(const QString &text)
{
    write(text.toLocal8Bit() + '\n');
}

void StandardOutput::printError(const QString &text)
{
    const QByteArray line = QStringLiteral("velmora-cli: %1\n").arg(text).toLocal8Bit();
    writeAll(STDERR_FILENO, line.constData(), line.size());
}
