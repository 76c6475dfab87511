/*
 * Reads standard input only when the notifier reports it readable, splits what came into lines and
 * emits each one. A line longer than MAX_LINE_BYTES is emitted cut to that length, and the rest of
 * it is skipped up to its newline. At the end of input or on a read error the notifier is switched
 * off for good, and a last partial line comes before ended.
 */
#include "StandardInputLines.h"

#include <array>
#include <cerrno>
#include <utility>

#include <unistd.h>

StandardInputLines::StandardInputLines(QObject *parent)
    : QObject(parent)
    , m_notifier(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &StandardInputLines::_read);
}

void StandardInputLines::setPaused(bool paused)
{
    if (!m_ended)
        m_notifier.setEnabled(!paused);
}

// The notifier says there is something to read (or the end), so one read never blocks.
void StandardInputLines::_read()
{
    std::array<char, 4096> buffer {};
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    // These errors only mean "try again", so reading resumes at the next notification instead of
    // ending.
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        _end();
        return;
    }
    m_pending.append(buffer.data(), got);
    _takeLines();
}

void StandardInputLines::_takeLines()
{
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        QByteArray bytes = m_pending.left(end);
        m_pending.remove(0, end + 1);
        // The newline clears the skip flag, so only the tail of the cut line is dropped.
        if (!std::exchange(m_skipping, false))
            _emitLine(std::move(bytes));
    }
    if (m_pending.size() <= MAX_LINE_BYTES)
        return;
    if (!m_skipping)
        _emitLine(m_pending.left(MAX_LINE_BYTES));
    m_skipping = true;
    m_pending.clear();
}

void StandardInputLines::_emitLine(QByteArray bytes)
{
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    emit line(QString::fromUtf8(bytes));
}

void StandardInputLines::_end()
{
    m_ended = true;
    m_notifier.setEnabled(false);
    if (!m_pending.isEmpty() && !m_skipping)
        _emitLine(std::exchange(m_pending, {}));
    emit ended();
}
