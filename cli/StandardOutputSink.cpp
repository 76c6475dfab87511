#include "StandardOutputSink.h"

#include "StandardOutput.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

StandardOutputSink::StandardOutputSink(Invocation::Format format)
    : m_format(format)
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
    if (m_format == Invocation::Format::Jsonl)
        return true;
    ReadingRow::appendHeader(m_lines, ReadingRow::CsvLineEnd::Lf);
    return _send();
}

qsizetype StandardOutputSink::write(std::span<const ReadingRow> rows)
{
    qsizetype taken = 0;
    QByteArray line;
    for (const ReadingRow &row : rows) {
        line.clear();
        _appendLine(line, row);
        if (taken > 0 && m_lines.size() + line.size() > PIPE_BUF)
            break;
        m_lines += line;
        ++taken;
    }
    if (!_send())
        return 0;
    return taken;
}

void StandardOutputSink::cancel()
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
}

void StandardOutputSink::_appendLine(QByteArray &bytes, const ReadingRow &row) const
{
    if (m_format == Invocation::Format::Csv) {
        row.appendLine(bytes, DataFormat::Csv, ReadingRow::CsvLineEnd::Lf);
        return;
    }
    row.appendJson(bytes, row.seq);
    bytes += '\n';
}

bool StandardOutputSink::_send()
{
    if (!StandardOutput::writeUnlessWoken(m_lines, m_wake[0]))
        return false;
    m_lines.clear();
    return true;
}
