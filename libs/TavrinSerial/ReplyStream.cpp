#include "ReplyStream.h"

#include <QLoggingCategory>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcSerial, "TavrinSerial")

bool isLineEnd(char byte)
{
    return byte == '\r' || byte == '\n';
}

QByteArray shown(const QByteArray &bytes)
{
    return bytes.left(64).toPercentEncoding(" <>");
}

} // namespace

void ReplyStream::append(const QByteArray &bytes)
{
    qsizetype from = 0;
    while (from < bytes.size()) {
        if (m_lineEndOwed) {
            // Anything but a line end starts the next line: the late one is not coming.
            const char byte = bytes.at(from);
            m_lineEndOwed = byte == '\r';
            if (isLineEnd(byte)) {
                ++from;
                continue;
            }
        }
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        addToLine(bytes, from, next - from);
        if (end >= 0)
            endLine();
        from = next;
    }
}

void ReplyStream::beginExchange(const QString &expected_word)
{
    m_expectedWord = expected_word;
    m_otherCommandLine.reset();
    // Whatever is buffered belongs to the owed lines.
    if (m_owed > 0)
        return;
    dropWholeLines("Dropped unasked input:");
    if (m_partialTooLong) {
        // Its end is still to come, and is no reply.
        m_partialUnasked = true;
    } else if (!m_partial.isEmpty()) {
        dropStray(m_partial, "Dropped unasked input:");
        m_partial.clear();
    }
}

std::optional<ReplyLine> ReplyStream::takeReply()
{
    while (!m_lines.empty()) {
        Line line = std::move(m_lines.front());
        m_lines.pop_front();
        if (!line.too_long && names_another_command(line.bytes, m_expectedWord)) {
            dropStray(line.bytes, "Dropped a line naming another command:");
            m_otherCommandLine = line.bytes;
            continue;
        }
        // Only one line answers; the others came unasked.
        dropWholeLines("Dropped a line beyond the reply:");
        return ReplyLine { line.bytes,
            line.too_long ? ReplyLine::Status::TooLong : ReplyLine::Status::Complete };
    }
    return std::nullopt;
}

ReplyLine ReplyStream::giveUp()
{
    if (m_partialTooLong) {
        ++m_owed;
        return { m_partial, ReplyLine::Status::TooLong };
    }
    if (m_owed > 0) {
        ++m_owed;
        return {};
    }
    if (m_partial.isEmpty()) {
        if (m_otherCommandLine)
            return { *m_otherCommandLine, ReplyLine::Status::OtherCommand };
        ++m_owed;
        return {};
    }
    QByteArray begun = std::exchange(m_partial, QByteArray());
    // A reply that closed its brackets is whole; only its line end may be late.
    // One cut short leaves the rest of its line to come.
    if (!begun.contains('>')) {
        ++m_owed;
        return { begun, ReplyLine::Status::CutShort };
    }
    m_lineEndOwed = true;
    if (names_another_command(begun, m_expectedWord))
        return { begun, ReplyLine::Status::OtherCommand };
    return { begun, ReplyLine::Status::WithoutLineEnd };
}

qsizetype ReplyStream::bufferedBytes() const
{
    qsizetype size = m_partial.size();
    for (const Line &line : m_lines)
        size += line.bytes.size();
    return size;
}

void ReplyStream::addToLine(const QByteArray &bytes, qsizetype from, qsizetype length)
{
    if (m_partialTooLong)
        return;
    const qsizetype room = MAX_REPLY_LENGTH - m_partial.size();
    m_partial.append(bytes.constData() + from, std::min(length, room));
    if (length > room) {
        m_partialTooLong = true;
        qCDebug(lcSerial).noquote()
            << "Dropping a line longer than" << MAX_REPLY_LENGTH << "bytes:" << shown(m_partial);
    }
}

void ReplyStream::endLine()
{
    Line line { std::exchange(m_partial, QByteArray()), std::exchange(m_partialTooLong, false) };
    if (std::exchange(m_partialUnasked, false)) {
        dropStray(line.bytes, "Dropped unasked input:");
    } else if (m_owed > 0) {
        qCDebug(lcSerial).noquote() << "Dropped a late reply:" << shown(line.bytes);
        --m_owed;
    } else {
        m_lines.push_back(std::move(line));
    }
}

// Blank input carries nothing that could be taken for a reply, so it is not counted.
void ReplyStream::dropStray(const QByteArray &bytes, const char *what)
{
    if (bytes.trimmed().isEmpty())
        return;
    ++m_stray;
    qCDebug(lcSerial).noquote() << what << shown(bytes);
}

void ReplyStream::dropWholeLines(const char *what)
{
    for (const Line &line : m_lines)
        dropStray(line.bytes, what);
    m_lines.clear();
}
