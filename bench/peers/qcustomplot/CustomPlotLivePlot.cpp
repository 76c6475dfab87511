/*
 * Keeps a sliding window of m_length points keyed 1, 2, … and coalesces appends into one replot
 * per FRAME_MS single-shot timer.
 */
#include "CustomPlotLivePlot.h"

#include <algorithm>

CustomPlotLivePlot::CustomPlotLivePlot(int length, const QSize &size)
    : m_length(length)
    , m_graph(m_plot.addGraph())
{
    m_graph->setPen(QPen(QColor(0x41, 0x8F, 0xDE), 3));
    m_graph->setAntialiased(false);
    m_plot.resize(size);
    m_plot.show();

    m_frame.setSingleShot(true);
    m_frame.setInterval(FRAME_MS);
    connect(&m_frame, &QTimer::timeout, this, &CustomPlotLivePlot::redraw);
}

void CustomPlotLivePlot::append(int count)
{
    m_graph->addData(m_nextKey, count);
    // After key 1005 is added with length 1000, keys below 6 are dropped, leaving 6 to 1005, which
    // is 1000 points.
    m_graph->data()->removeBefore(m_nextKey - m_length + 1);
    ++m_nextKey;
    if (!m_frame.isActive())
        m_frame.start();
}

void CustomPlotLivePlot::redraw()
{
    // Stopping the timer keeps a pending frame from replotting again right after an explicit
    // redraw.
    m_frame.stop();
    const double newest = m_nextKey - 1;
    // The clamps keep the range at least [1, 2] while the plot holds one point or none.
    m_plot.xAxis->setRange(std::max(1.0, newest - m_length + 1), std::max(2.0, newest));
    m_graph->rescaleValueAxis();
    m_plot.replot();
    ++m_redraws;
}
