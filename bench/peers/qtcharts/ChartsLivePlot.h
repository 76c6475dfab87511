#pragma once

#include "PeerPlot.h"

#include <QChartView>
#include <QLineSeries>
#include <QTimer>
#include <QValueAxis>

#include <vector>

// A live plot written the way Qt Charts recommends: the newest counts in a ring, and
// at most once per screen frame the whole series replaced by them in order, with the
// axes fitted to the data. Qt Charts draws every point it is given.
class ChartsLivePlot : public QObject, public PeerPlot
{
    Q_OBJECT

public:
    static constexpr int FRAME_MS = 16;

    ChartsLivePlot(int length, const QSize &size);

    void append(int count) override;
    // Replaces the series now, settling any scheduled redraw.
    void redraw() override;
    int redraws() const override { return m_redraws; }

private:
    std::vector<int> m_ring;
    size_t m_next = 0;
    size_t m_filled = 0;
    QLineSeries *const m_series;
    QValueAxis *const m_xAxis;
    QValueAxis *const m_yAxis;
    QChartView m_view;
    QTimer m_frame;
    int m_redraws = 0;
};
