#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

class QSvgWidget;

// What the logo widget's renderer draws into an image of the given size.
QImage renderLogo(const QSvgWidget &logo, const QSize &size = QSize(300, 165));
// How many pixels have exactly this colour, fully opaque.
int pixelsOf(const QImage &image, const QColor &colour);
// The bounding box of the pixels of exactly this colour.
QRect boxOf(const QImage &image, const QColor &colour);
