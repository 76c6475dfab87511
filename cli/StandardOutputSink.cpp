#include "StandardOutputSink.h"

#include "StandardOutput.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

StandardOutputSink::StandardOutputSink()
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "Cannot make a pipe");
}

StandardOutputSink::~StandardOutputSink()
{
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

QString StandardOutputSink::name() const
{
    return QStringLiteral("standard output");
}

bool StandardOutputSink::begin()
{
    ReadingRow::appendHeader(m_lines, ReadingRow::CsvLineEnd::Lf);
    return _send();
}

qsizetype StandardOutputSink::write(std::span<const ReadingRow> rows)
{
    qsizetype taken = 0;
    QByteArray line;
    for (const ReadingRow &row : rows) {
        line.clear();
        row.appendLine(line, DataFormat::Csv, ReadingRow::CsvLineEnd::Lf);
        if (taken > 0 && m_lines.size() + line.size() > PIPE_BUF)
            break;
        m_lines += line;
        ++taken;
    }
    return _send() ? taken : 0;
}

void StandardOutputSink::cancel()
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
}

bool StandardOutputSink::_send()
{
    if (!StandardOutput::writeUnlessWoken(m_lines, m_wake[0]))
        return false;
    m_lines.clear();
    return true;
}
