/*
 * Fills the buffer with the opaque background in place of the given colour, then draws it with
 * Source composition so that it replaces the pixels beneath.
 */
#include "BackgroundPaintBuffer.h"

BackgroundPaintBuffer::BackgroundPaintBuffer(const QSize &size, double devicePixelRatio)
    : QCPPaintBufferPixmap(size, devicePixelRatio)
{ }

void BackgroundPaintBuffer::clear(const QColor &colour)
{
    m_opaque = m_background.isValid() && m_background.alpha() == 255;
    QCPPaintBufferPixmap::clear(m_opaque ? m_background : colour);
}

void BackgroundPaintBuffer::draw(QCPPainter *painter) const
{
    if (!m_opaque) {
        QCPPaintBufferPixmap::draw(painter);
        return;
    }
    const QPainter::CompositionMode mode = painter->compositionMode();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    QCPPaintBufferPixmap::draw(painter);
    // The caller's mode comes back for whatever it paints next.
    painter->setCompositionMode(mode);
}
