/*
 * Draws the progress line from a RowWriter's written count and name, with the time measured by its
 * own clock. The timer redraws the line every INTERVAL once start has run, and finish stops the
 * timer and draws once more with a newline.
 */
#include "ProgressLine.h"

#include "outputs/RowWriter.h"
#include "StandardOutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString ELLIPSIS = QStringLiteral("...");

int terminalColumns()
{
    winsize size {};
    // Falls back to 80 columns when standard error is not a terminal or reports a width of 0.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80;
    return size.ws_col;
}

QString clockText(qint64 ms)
{
    // 3725500 ms is 3725 s, shown as "1:02:05": the hours are not padded, the minutes and seconds
    // are.
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The name's end matters most, the file's own name; the line must not reach the last
// column, where the terminal would wrap it.
QString fitted(const QString &facts, const QString &name)
{
    // One column is kept free and two go to ", ". With 80 columns and 50 characters of facts, room
    // is 27, so a 40-character name is shown as "..." and its last 24 characters.
    const qsizetype room = terminalColumns() - 1 - facts.size() - 2;
    if (name.size() <= room)
        return facts + QStringLiteral(", ") + name;
    // When not even the ellipsis and one character fit, the name is left out.
    if (room <= ELLIPSIS.size())
        return facts;
    return facts + QStringLiteral(", ") + ELLIPSIS + name.right(room - ELLIPSIS.size());
}

} // namespace

bool ProgressLine::wanted(bool rowsToStandardOutput)
{
    // Needs standard error on a terminal, and rejects only the case where rows go to standard
    // output and standard output is a terminal as well.
    return ::isatty(STDERR_FILENO) == 1 && !(rowsToStandardOutput && ::isatty(STDOUT_FILENO) == 1);
}

ProgressLine::ProgressLine(const RowWriter &writer, QObject *parent)
    : QObject(parent)
    , m_writer(writer)
{
    m_timer.setInterval(INTERVAL);
    connect(&m_timer, &QTimer::timeout, this, &ProgressLine::_show);
}

void ProgressLine::start()
{
    m_clock.start();
    m_timer.start();
}

void ProgressLine::finish()
{
    m_timer.stop();
    StandardOutput::writeError(_line() + '\n');
}

QString ProgressLine::_text() const
{
    const qint64 rows = m_writer.written();
    const qint64 ms = m_clock.elapsed();
    // At 0 ms the rate is shown as 0.0 instead of dividing by zero.
    const double rate = ms > 0 ? rows * 1000.0 / double(ms) : 0.0;
    const QString facts = QStringLiteral("%1 rows written, %2 rows/s, %3")
                              .arg(rows)
                              .arg(rate, 0, 'f', 1)
                              .arg(clockText(ms));
    return fitted(facts, m_writer.name());
}

// Back to the line's start, the new text, and away with what is left of the old.
QByteArray ProgressLine::_line() const
{
    // "\x1b[K" erases to the end of the line, so a shorter text leaves nothing of the longer one
    // before it.
    return '\r' + _text().toLocal8Bit() + "\x1b[K";
}

void ProgressLine::_show()
{
    StandardOutput::showNow(_line());
}
