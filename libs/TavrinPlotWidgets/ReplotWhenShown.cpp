/*
 * Defers replots of a hidden plot. request replots at once while the plot is visible, else marks
 * it stale; the filter then replots on the next Show. Any finished replot clears the flag.
 */
#include "ReplotWhenShown.h"

#include <QEvent>
#include <qcustomplot.h>

ReplotWhenShown::ReplotWhenShown(QCustomPlot *plot)
    : QObject(plot)
    , m_plot(plot)
{
    plot->installEventFilter(this);
    // A replot for a new size draws the figures as they are.
    connect(plot, &QCustomPlot::afterReplot, this, [this] { m_stale = false; });
}

void ReplotWhenShown::request()
{
    if (m_plot->isVisible())
        m_plot->replot();
    else
        m_stale = true;
}

bool ReplotWhenShown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_plot && event->type() == QEvent::Show && m_stale)
        m_plot->replot();
    // The Show event is passed on, never swallowed.
    return QObject::eventFilter(watched, event);
}
