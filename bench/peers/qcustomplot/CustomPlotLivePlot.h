#pragma once

#include "PeerPlot.h"

#include <qcustomplot.h>

#include <QTimer>

// The plotting library the console draws with, used as its documentation shows for
// live data and nothing more: each count appended to the graph's data and the
// oldest dropped, and at most once per screen frame the axes fitted and the plot
// replotted. The graph's pen is the console's curve pen, without antialiasing as the
// console draws it; QCustomPlot thins dense data itself (adaptive sampling).
class CustomPlotLivePlot : public QObject, public PeerPlot
{
    Q_OBJECT

public:
    static constexpr int FRAME_MS = 16;

    CustomPlotLivePlot(int length, const QSize &size);

    void append(int count) override;
    // Replots now, settling any scheduled redraw.
    void redraw() override;
    int redraws() const override { return m_redraws; }

private:
    const int m_length;
    QCustomPlot m_plot;
    QCPGraph *const m_graph;
    double m_nextKey = 1;
    QTimer m_frame;
    int m_redraws = 0;
};
