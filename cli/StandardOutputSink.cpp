/*
 * Formats rows for standard output and writes them through StandardOutput::writeUnlessWoken.
 * cancel() puts a byte into a pipe whose read end wakes a blocked write. Rows gather in m_lines
 * and go out in chunks no larger than PIPE_BUF, so that a pipe takes each chunk whole or not at
 * all. Lines that a cancelled send did not write stay in m_lines.
 */
#include "StandardOutputSink.h"

#include "StandardOutput.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// With a detector's name, the opening of each JSON object with the field that names it.
QByteArray objectStart(const QString &detector)
{
    if (detector.isEmpty())
        return {};
    // The name comes from the detector: quoted as JSON, whatever it holds.
    const QByteArray quoted
        = QJsonDocument(QJsonArray { detector }).toJson(QJsonDocument::Compact).chopped(1).mid(1);
    return "{\"detector\": " + quoted + ", ";
}

} // namespace

StandardOutputSink::StandardOutputSink(
    Invocation::Format format, const QString &detector, std::shared_ptr<std::mutex> turn)
    : m_format(format)
    , m_objectStart(objectStart(detector))
    , m_turn(std::move(turn))
{
    // Non-blocking, so cancel() never waits even when repeated cancels fill the pipe.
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
        // The first row is always taken, so a row longer than PIPE_BUF still goes out, on its own.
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
    const qsizetype start = bytes.size();
    row.appendJson(bytes, row.seq);
    if (!m_objectStart.isEmpty())
        bytes.replace(start, 1, m_objectStart);
    bytes += '\n';
}

bool StandardOutputSink::_send()
{
    // Holding the shared turn for the whole write keeps the rows of several detectors from
    // interleaving.
    std::unique_lock<std::mutex> turn;
    if (m_turn)
        turn = std::unique_lock(*m_turn);
    if (!StandardOutput::writeUnlessWoken(m_lines, m_wake[0]))
        return false;
    m_lines.clear();
    return true;
}
