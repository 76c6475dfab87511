#pragma once

#include "OutputLCD.h"

#include <QElapsedTimer>
#include <QTimer>

#include <optional>

// A nine-digit count read-out that starts at 0.
//
// Counts can arrive thousands of times a second, far faster than a screen shows
// them, and drawing each costs more than the reading itself. showCountPaced takes
// every count but draws at most once per screen frame: the first count after a
// quiet frame at once, later ones when their frame is over, with the digits the
// read-out would show had it drawn every count in turn.
class CountLCD : public OutputLCD
{
    Q_OBJECT

public:
    static constexpr int DIGITS = 9;
    static constexpr int FRAME_MS = 16;

    explicit CountLCD(QWidget *parent = nullptr);

    // Shows count now. A count that needs more cells than the read-out has (a
    // minus sign takes one) is not drawn: the read-out signals overflow and keeps
    // its digits, as QLCDNumber's integer display does.
    void showCount(qint64 count);
    // Shows count with the next frame; value() follows when it is drawn.
    void showCountPaced(qint64 count);
    // Draws a count still waiting for its frame now.
    void showPendingCount();
    bool hasPendingCount() const { return m_pending.has_value(); }
    // Whether count fits in the read-out's cells.
    bool fits(qint64 count) const;

private:
    void drawCount(qint64 count);

    // The newest count not yet drawn, and the newest of those that fit: what the
    // read-out would be showing if it had drawn every count.
    std::optional<qint64> m_pending;
    std::optional<qint64> m_pendingFitting;
    QElapsedTimer m_sinceDrawn;
    QTimer m_frame;
};
