#pragma once

#include <QImage>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QVector>

#include <optional>

// A dense line painted ahead into an image, on any thread, for a painter that will
// later need exactly that line within a frame of its device: the image's frame,
// drawn at the same place, puts the same pixels on the device as painting the line
// there would.
class CurveImage
{
public:
    // Paints into `image` when it already has the size needed, instead of a new one.
    CurveImage(QVector<QPointF> line, const QPen &pen, const QRect &frame, QImage image);

    void render();
    // Whether the image holds this line, pen and frame, point for point.
    bool isFor(const QVector<QPointF> &line, const QPen &pen, const QRect &frame) const;
    const QImage &image() const { return m_image; }
    // The slanting strokes painted, or nothing when the line could not be.
    std::optional<qsizetype> slants() const { return m_slants; }
    // The image, for the next one to paint into.
    QImage takeImage() { return std::move(m_image); }

private:
    QVector<QPointF> m_line;
    QPen m_pen;
    QRect m_frame;
    QImage m_image;
    std::optional<qsizetype> m_slants;
};
