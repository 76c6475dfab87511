#include "ReplyStream.h"

#include <QLoggingCategory>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcSerial, "TavrinSerial")

bool isLineEnd(char byte)
{
    return byte == '\r' || byte == '\n';
}

} // namespace

void ReplyStream::append(const QByteArray &bytes)
{
    m_pending.append(bytes);
    dropLateLineEnd();
    dropOwedLines();
}

void ReplyStream::beginExchange()
{
    dropLateLineEnd();
    dropOwedLines();
    if (m_owed > 0 || m_pending.isEmpty())
        return;
    qCDebug(lcSerial).noquote() << "Dropped unasked input:" << m_pending.toPercentEncoding(" <>");
    m_pending.clear();
}

std::optional<QByteArray> ReplyStream::takeReply()
{
    dropLateLineEnd();
    dropOwedLines();
    const qsizetype end = m_owed == 0 ? m_pending.indexOf('\n') : -1;
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_pending.left(end + 1);
    m_pending.remove(0, end + 1);
    return line;
}

QByteArray ReplyStream::giveUp()
{
    dropLateLineEnd();
    dropOwedLines();
    if (m_owed > 0 || m_pending.isEmpty()) {
        ++m_owed;
        return {};
    }
    QByteArray begun = std::exchange(m_pending, QByteArray());
    // A reply that closed its brackets is whole; only its line end may be late.
    // One cut short leaves the rest of its line to come.
    if (begun.contains('>'))
        m_lineEndOwed = true;
    else
        ++m_owed;
    return begun;
}

void ReplyStream::dropOwedLines()
{
    while (m_owed > 0) {
        const qsizetype end = m_pending.indexOf('\n');
        if (end < 0)
            return;
        qCDebug(lcSerial).noquote()
            << "Dropped a late reply:" << m_pending.left(end + 1).toPercentEncoding(" <>");
        m_pending.remove(0, end + 1);
        --m_owed;
    }
}

void ReplyStream::dropLateLineEnd()
{
    while (m_lineEndOwed && !m_pending.isEmpty()) {
        const char byte = m_pending.front();
        // Anything but a line end starts the next line: the late one is not coming.
        if (!isLineEnd(byte)) {
            m_lineEndOwed = false;
            return;
        }
        m_pending.remove(0, 1);
        if (byte == '\n')
            m_lineEndOwed = false;
    }
}
