#include "CurveImage.h"

#include "DenseLinePainting.h"

#include <QPainter>

#include <algorithm>
#include <utility>

CurveImage::CurveImage(QVector<QPointF> line, const QPen &pen, const QRect &frame, QImage image)
    : m_line(std::move(line))
    , m_pen(pen)
    , m_frame(frame)
    , m_image(std::move(image))
{ }

void CurveImage::render()
{
    // In the device's own coordinates and clipped to the frame, as the device's
    // painter is: the rasteriser's rounding depends on where a line lies, and a
    // line is cut by its clip, so the same pixels come only from the same place.
    const QSize size(m_frame.right() + 1, m_frame.bottom() + 1);
    if (m_image.size() != size || m_image.format() != QImage::Format_ARGB32_Premultiplied)
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    QPainter painter(&m_image);
    painter.setClipRect(m_frame);
    m_slants = paint_dense_line(painter, m_line, m_pen, m_frame);
}

bool CurveImage::isFor(const QVector<QPointF> &line, const QPen &pen, const QRect &frame) const
{
    // QPointF's == forgives small differences, which could round to another pixel.
    const auto same = [](const QPointF &one, const QPointF &other) {
        return one.x() == other.x() && one.y() == other.y();
    };
    return m_slants.has_value() && frame == m_frame && pen == m_pen
        && std::equal(line.cbegin(), line.cend(), m_line.cbegin(), m_line.cend(), same);
}
