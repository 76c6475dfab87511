#pragma once

#include <QJsonObject>
#include <QSize>

// The baseline: every reading handled as written, without the engineering. It is
// appended to a bounded buffer, the x values 1 to n are made afresh and all n points
// handed to the curve (a plain QCPGraph with QCustomPlot's default sampling), the
// plot is redrawn, and the buffer is searched for the maximum and the minimum.
class LiteralBench
{
public:
    LiteralBench(int length, const QSize &plotSize);

    QJsonObject run();

private:
    const int m_length;
    const QSize m_plotSize;
};
