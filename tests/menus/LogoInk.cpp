/*
 * Helpers for measuring a drawn logo. renderLogo paints the widget's SVG renderer onto a
 * transparent image, and pixelsOf and boxOf scan every pixel of it for an exact colour match.
 */
#include "LogoInk.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QSvgWidget>

QImage renderLogo(const QSvgWidget &logo, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    logo.renderer()->render(&painter);
    return image;
}

int pixelsOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++count;
    return count;
}

QRect boxOf(const QImage &image, const QColor &colour)
{
    // Each matching pixel joins the box as a 1×1 rectangle. With no match, the default null QRect
    // comes back, which isEmpty() reports as empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}
