#include "CountLCD.h"

#include <limits>
#include <utility>

CountLCD::CountLCD(QWidget *parent)
    : OutputLCD(QStringLiteral("0"), DIGITS, parent)
{
    m_frame.setSingleShot(true);
    connect(&m_frame, &QTimer::timeout, this, &CountLCD::showPendingCount);
}

void CountLCD::showCount(qint64 count)
{
    m_frame.stop();
    m_pending.reset();
    m_pendingFitting.reset();
    drawCount(count);
}

void CountLCD::showCountPaced(qint64 count)
{
    m_pending = count;
    if (fits(count))
        m_pendingFitting = count;
    if (m_frame.isActive())
        return;
    const qint64 sinceDrawn = m_sinceDrawn.isValid() ? m_sinceDrawn.elapsed() : FRAME_MS;
    if (sinceDrawn >= FRAME_MS)
        showPendingCount();
    else
        m_frame.start(int(FRAME_MS - sinceDrawn));
}

void CountLCD::showPendingCount()
{
    m_frame.stop();
    const std::optional<qint64> count = std::exchange(m_pending, std::nullopt);
    const std::optional<qint64> fitting = std::exchange(m_pendingFitting, std::nullopt);
    if (!count)
        return;
    // The last count that fitted leaves its digits behind a count that does not.
    if (fitting && *fitting != *count)
        drawCount(*fitting);
    drawCount(*count);
}

bool CountLCD::fits(qint64 count) const
{
    qint64 cells = 1;
    for (int digit = 0; digit < digitCount(); ++digit)
        cells *= 10;
    return count < cells && count > -cells / 10;
}

void CountLCD::drawCount(qint64 count)
{
    m_sinceDrawn.start();
    // QLCDNumber's text display would keep the rightmost digits of a long number,
    // dropping its sign or its first digits.
    if (count >= std::numeric_limits<int>::min() && count <= std::numeric_limits<int>::max()) {
        display(int(count));
        return;
    }
    emit overflow();
}
