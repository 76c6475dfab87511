/*
 * Filters update requests on the top-level window. A request within FRAME_MS of the last repaint
 * let through is swallowed, and a single-shot timer resends it when the frame ends, so at most one
 * repaint passes per frame.
 */
#include "RepaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

RepaintPacer::RepaintPacer(QWidget *widget)
    : QObject(widget->window())
    , m_window(widget->window())
{
    m_deferred.setSingleShot(true);
    connect(&m_deferred, &QTimer::timeout, this, &RepaintPacer::repaintNow);
    m_window->installEventFilter(this);
}

bool RepaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    // Qt asks once and waits for the repaint before it asks again; a deferred
    // request answers it.
    if (m_deferred.isActive())
        return true;
    // Before the first repaint a whole frame counts as elapsed, so that repaint passes at once.
    const qint64 elapsed = m_sinceRepaint.isValid() ? m_sinceRepaint.elapsed() : FRAME_MS;
    if (elapsed < FRAME_MS) {
        // For example, 5 ms after the last repaint it waits 11 ms.
        m_deferred.start(int(FRAME_MS - elapsed));
        return true;
    }
    m_sinceRepaint.start();
    return false;
}

void RepaintPacer::repaintNow()
{
    QEvent request(QEvent::UpdateRequest);
    // sendEvent delivers at once and through eventFilter again, with the timer no longer active.
    QCoreApplication::sendEvent(m_window, &request);
}
