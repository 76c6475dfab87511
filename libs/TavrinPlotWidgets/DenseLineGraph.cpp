/*
 * Draws a plain graph with paint_dense_line and leaves other set-ups, painters and unroundable
 * lines to QCPGraph. A draw must come first, since it records the frame renderAhead paints for;
 * renderAhead hands a CurveImage to a one-thread pool, and a queued call brings it back to
 * takeRendered on the graph's thread. The next draw uses that image only if line, pen and frame
 * match exactly.
 */
#include "DenseLineGraph.h"

#include "CurveImage.h"
#include "DenseLinePainting.h"

#include <cmath>

DenseLineGraph::DenseLineGraph(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPGraph(keyAxis, valueAxis)
{
    m_renderer.setMaxThreadCount(1);
    // One frame after the other: the thread would otherwise be made anew each time.
    m_renderer.setExpiryTimeout(-1);
}

DenseLineGraph::~DenseLineGraph()
{
    // Waits for a render still using this graph; its queued reply has this graph as context, so Qt
    // drops it once the graph is gone.
    m_renderer.waitForDone();
}

bool DenseLineGraph::renderAhead()
{
    if (m_rendering || !isPlainLine() || !m_frame.isValid())
        return false;
    // The points are taken here, on the graph's thread, so the worker reads only its own copies of
    // line, pen and frame.
    QVector<QPointF> line = pixelLine();
    // The last image is not drawn again once the next is on its way: reuse its memory.
    QImage spare = m_ahead ? m_ahead->takeImage() : QImage();
    m_ahead.reset();
    const auto image
        = std::make_shared<CurveImage>(std::move(line), pen(), m_frame, std::move(spare));
    m_rendering = true;
    m_renderer.start([this, image] {
        image->render();
        // Queued to the graph's thread, so m_ahead and m_rendering are only touched there.
        QMetaObject::invokeMethod(
            this, [this, image] { takeRendered(image); }, Qt::QueuedConnection);
    });
    return true;
}

void DenseLineGraph::takeRendered(const std::shared_ptr<CurveImage> &image)
{
    m_rendering = false;
    m_ahead = image;
    emit rendered();
}

void DenseLineGraph::draw(QCPPainter *painter)
{
    m_drewAhead = false;
    if (!isPlainLine() || !isPlainPainter(*painter)) {
        QCPGraph::draw(painter);
        return;
    }
    const QVector<QPointF> line = pixelLine();
    m_frame = painter->hasClipping()
        ? painter->clipBoundingRect().toAlignedRect()
        : QRect(0, 0, painter->device()->width(), painter->device()->height());
    if (m_ahead && m_ahead->isFor(line, pen(), m_frame)) {
        // The image is in device coordinates, so the frame's part of it lands on the frame itself.
        painter->drawImage(m_frame.topLeft(), m_ahead->image(), m_frame);
        m_drewAhead = true;
        m_slants = m_ahead->slants().value_or(0);
        return;
    }
    const std::optional<qsizetype> slants = paint_dense_line(*painter, line, pen(), m_frame);
    m_slants = slants.value_or(0);
    // The image's memory is kept for the next line painted ahead, if one will be.
    if (!isWorthRenderingAhead())
        m_ahead.reset();
    // No count means a point lay too far out to round; QCPGraph then draws the line instead.
    if (!slants)
        QCPGraph::draw(painter);
}

bool DenseLineGraph::isWorthRenderingAhead() const
{
    // Example: an 800-column frame pays from 100 slanting strokes.
    return m_frame.isValid() && m_slants * COLUMNS_PER_SLANT_AHEAD >= m_frame.width();
}

QVector<QPointF> DenseLineGraph::pixelLine() const
{
    const QCPAxis &keys = *keyAxis();
    const QCPAxis &values = *valueAxis();
    const bool mappedAsIs = lineStyle() == lsLine && !adaptiveSampling()
        && keys.orientation() == Qt::Horizontal && keys.scaleType() == QCPAxis::stLinear
        && values.scaleType() == QCPAxis::stLinear && !keys.rangeReversed()
        && !values.rangeReversed();
    QVector<QPointF> line;
    // Other line styles, adaptive sampling, a vertical key axis, logarithmic scales or reversed
    // ranges go through QCPGraph's own getLines.
    if (!mappedAsIs) {
        getLines(&line, QCPDataRange(0, dataCount()));
        return line;
    }
    const QCPRange keyRange = keys.range();
    const QCPRange valueRange = values.range();
    const auto begin = mDataContainer->findBegin(keyRange.lower);
    const auto end = mDataContainer->findEnd(keyRange.upper);
    const QRect keyRect = keys.axisRect()->rect();
    const QRect valueRect = values.axisRect()->rect();
    line.reserve(end - begin);
    // QCPAxis::coordToPixel's linear mapping, operation for operation, so that each
    // point lands on the very same double, without its calls and checks per point.
    for (auto point = begin; point != end; ++point) {
        // Example: keys 0 to 10 over a rect from x 50, 500 wide, put key 2 at 2 / 10 * 500 + 50 =
        // 150.
        line.append(QPointF(
            (point->key - keyRange.lower) / keyRange.size() * keyRect.width() + keyRect.left(),
            valueRect.bottom()
                - (point->value - valueRange.lower) / valueRange.size() * valueRect.height()));
    }
    return line;
}

bool DenseLineGraph::isPlainLine() const
{
    const QPen &line = pen();
    const double width = line.widthF();
    // The width must be whole, as paint_dense_line truncates it to an int.
    const bool plainPen = line.style() == Qt::SolidLine && line.capStyle() == Qt::SquareCap
        && line.color().alpha() == 255 && !line.isCosmetic() && width >= 2
        && width == std::floor(width);
    const bool plainGraph = lineStyle() == lsLine && scatterStyle().isNone()
        && brush().style() == Qt::NoBrush && selection().isEmpty() && !antialiased()
        && !adaptiveSampling() && keyAxis()->orientation() == Qt::Horizontal
        && valueAxis()->scaleType() == QCPAxis::stLinear
        && parentPlot()->plottingHints().testFlag(QCP::phFastPolylines);
    return plainPen && plainGraph;
}

bool DenseLineGraph::isPlainPainter(const QCPPainter &painter)
{
    // Only a raster painter with no device transform keeps the pixel columns the line was rounded
    // to.
    return !painter.modes().testFlag(QCPPainter::pmVectorized)
        && !painter.modes().testFlag(QCPPainter::pmNoCaching)
        && painter.deviceTransform().isIdentity();
}
