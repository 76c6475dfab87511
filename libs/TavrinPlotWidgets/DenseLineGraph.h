#pragma once

#include <qcustomplot.h>

#include <QThreadPool>

#include <memory>

class CurveImage;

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
// adaptive sampling, a selection, a logarithmic value axis) are drawn by QCPGraph
// itself.
//
// The stroking, most of the drawing where the line is noisy, can be done ahead on a
// thread of the graph's own: renderAhead() paints the line as the axes now place
// it into an image, and the next replot that finds the line and the plot unchanged
// draws that image instead of the line.
class DenseLineGraph : public QCPGraph
{
    Q_OBJECT

public:
    DenseLineGraph(QCPAxis *keyAxis, QCPAxis *valueAxis);
    ~DenseLineGraph() override;

    // Starts painting the line ahead, unless it cannot be (a set-up drawn by
    // QCPGraph, nothing drawn yet to learn the frame from) or already is.
    bool renderAhead();
    bool isRendering() const { return m_rendering; }
    // Whether the last draw took the image painted ahead.
    bool drewAhead() const { return m_drewAhead; }
    // Whether the last line drawn was slanting enough for painting ahead to save
    // time: a dense line is mostly bars, filled faster than an image is handed over.
    bool isWorthRenderingAhead() const;
    // The line's points in pixels, as QCPGraph places them for drawing: the data
    // within the key range and one point beyond either end.
    QVector<QPointF> pixelLine() const;

signals:
    // The line painted ahead is ready for a replot.
    void rendered();

protected:
    void draw(QCPPainter *painter) override;

private:
    // Painting ahead pays from one slanting stroke per this many pixel columns.
    static constexpr qsizetype COLUMNS_PER_SLANT_AHEAD = 8;

    bool isPlainLine() const;
    static bool isPlainPainter(const QCPPainter &painter);
    void takeRendered(const std::shared_ptr<CurveImage> &image);

    QThreadPool m_renderer;
    std::shared_ptr<CurveImage> m_ahead;
    QRect m_frame;
    qsizetype m_slants = 0;
    bool m_rendering = false;
    bool m_drewAhead = false;
};
