#pragma once

#include <qcustomplot.h>

#include <QColor>

// The bottom paint buffer of a plot: cleared to the plot's background colour when
// that colour is opaque, instead of to transparent. The buffer then holds the
// finished picture, which the widget copies as it is rather than filling its
// background and blending the buffer over it: at every repaint one pass over every
// pixel fewer, and a copy in place of a blend.
class BackgroundPaintBuffer : public QCPPaintBufferPixmap
{
public:
    BackgroundPaintBuffer(const QSize &size, double devicePixelRatio);

    // The colour the next clear fills with; one that is not opaque leaves the
    // buffer transparent, as every other buffer.
    void setBackground(const QColor &colour) { m_background = colour; }
    // Whether the last clear filled the buffer with an opaque colour.
    bool isOpaque() const { return m_opaque; }

    void clear(const QColor &colour) override;
    // Opaque, the buffer replaces what lies beneath it.
    void draw(QCPPainter *painter) const override;

private:
    QColor m_background;
    bool m_opaque = false;
};
