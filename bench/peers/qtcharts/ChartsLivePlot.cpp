/*
 * Keeps the newest counts in a fixed-size ring and uses a single-shot frame timer so that a burst
 * of appends within one frame interval leads to one scheduled redraw. append writes the ring and
 * starts the timer only if it is idle. The timer's timeout runs redraw, which walks the ring
 * oldest first, replaces every point of the series and refits both axes. The constructor attaches
 * the series to its axes before the view is shown.
 */
#include "ChartsLivePlot.h"

#include <QChart>

#include <algorithm>

ChartsLivePlot::ChartsLivePlot(int length, const QSize &size)
    : m_ring(size_t(length))
    , m_series(new QLineSeries)
    , m_xAxis(new QValueAxis)
    , m_yAxis(new QValueAxis)
{
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->addSeries(m_series);
    chart->addAxis(m_xAxis, Qt::AlignBottom);
    chart->addAxis(m_yAxis, Qt::AlignLeft);
    m_series->attachAxis(m_xAxis);
    m_series->attachAxis(m_yAxis);
    m_series->setPen(QPen(QColor(0x41, 0x8F, 0xDE), 3));
    m_view.setChart(chart);
    m_view.resize(size);
    m_view.show();

    m_frame.setSingleShot(true);
    m_frame.setInterval(FRAME_MS);
    connect(&m_frame, &QTimer::timeout, this, &ChartsLivePlot::redraw);
}

void ChartsLivePlot::append(int count)
{
    m_ring[m_next] = count;
    m_next = (m_next + 1) % m_ring.size();
    m_filled = std::min(m_filled + 1, m_ring.size());
    if (!m_frame.isActive())
        m_frame.start();
}

void ChartsLivePlot::redraw()
{
    m_frame.stop();
    QList<QPointF> points;
    points.reserve(qsizetype(m_filled));
    // Until the ring is full the oldest count is in slot 0; after that it is in slot m_next.
    const size_t oldest = m_filled < m_ring.size() ? 0 : m_next;
    int lowest = 0;
    int highest = 0;
    for (size_t index = 0; index < m_filled; ++index) {
        const int count = m_ring[(oldest + index) % m_ring.size()];
        lowest = index == 0 ? count : std::min(lowest, count);
        highest = index == 0 ? count : std::max(highest, count);
        points.append(QPointF(double(index + 1), count));
    }
    m_series->replace(points);
    m_xAxis->setRange(1, std::max(2.0, double(m_filled)));
    // The y range is at least one wide, so equal counts still give a usable axis: counts all 5
    // give a range of 5 to 6.
    m_yAxis->setRange(lowest, std::max(lowest + 1, highest));
    ++m_redraws;
}
