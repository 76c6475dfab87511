#pragma once

#include <qcustomplot.h>

// A line graph that puts the same pixels on the screen as QCPGraph, but draws a
// dense line (several points per pixel column) in a time that follows the plot's
// width rather than the number of points.
//
// Without antialiasing QCPGraph rounds every point to a whole pixel and strokes the
// line segment by segment. Points that round to one pixel column make vertical
// strokes that together are one upright bar from their lowest to their highest
// pixel, as wide as the pen; only the segments from one column to the next slant.
// This graph fills the bars as a few wide rectangles and strokes only those slanting
// segments that reach beyond the bars, exactly as QCPGraph strokes them. Graphs set
// up otherwise (antialiased, see-through, dashed or cosmetic pen, fills, scatters,
// adaptive sampling, a selection) are drawn by QCPGraph itself.
class DenseLineGraph : public QCPGraph
{
    Q_OBJECT

public:
    DenseLineGraph(QCPAxis *keyAxis, QCPAxis *valueAxis);

protected:
    void draw(QCPPainter *painter) override;

private:
    bool drawsLikePlainLine(const QCPPainter &painter) const;
};
