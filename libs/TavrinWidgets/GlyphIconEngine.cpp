/*
 * Renders a single icon-font code point as an icon. paint draws the glyph centred in the largest
 * square that fits the target rectangle. pixmap draws through paint onto a transparent pixmap and
 * keeps the result in the global pixmap cache, keyed by family, code point, colour and size.
 * Disabled mode takes the palette's disabled button-text colour; every other mode takes the colour
 * given to the constructor.
 */
#include "GlyphIconEngine.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>

#include <utility>

GlyphIconEngine::GlyphIconEngine(QString family, char32_t codePoint, QColor colour)
    : m_family(std::move(family))
    , m_codePoint(codePoint)
    , m_colour(std::move(colour))
{ }

void GlyphIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    // The shorter side sets the glyph's size, so a 16 x 24 rectangle gives a 16-pixel square
    // centred in it. An empty or negative rectangle draws nothing.
    const int side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;

    QFont font(m_family);
    font.setPixelSize(side);
    // A fallback font would draw some unrelated character instead of the glyph.
    font.setStyleStrategy(QFont::NoFontMerging);

    QRect square(0, 0, side, side);
    square.moveCenter(rect.center());

    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(font);
    painter->setPen(colourFor(mode));
    painter->drawText(square, Qt::AlignCenter, QString::fromUcs4(&m_codePoint, 1));
    painter->restore();
}

QPixmap GlyphIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    if (size.isEmpty())
        return {};

    const QColor colour = colourFor(mode);
    // The key holds the resolved colour, not the mode, so modes that draw alike share one pixmap.
    // A change to the palette's disabled colour gives a new entry rather than a stale one.
    const QString cacheKey = QStringLiteral("GlyphIconEngine:%1:%2:%3:%4x%5")
                                 .arg(m_family)
                                 .arg(quint32(m_codePoint))
                                 .arg(colour.rgba())
                                 .arg(size.width())
                                 .arg(size.height());
    QPixmap result;
    if (QPixmapCache::find(cacheKey, &result))
        return result;

    result = QPixmap(size);
    result.fill(Qt::transparent);
    {
        // The painter is scoped so that it has finished with the pixmap before the pixmap is
        // cached and returned.
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    }
    QPixmapCache::insert(cacheKey, result);
    return result;
}

QIconEngine *GlyphIconEngine::clone() const
{
    return new GlyphIconEngine(m_family, m_codePoint, m_colour);
}

QString GlyphIconEngine::key() const
{
    return QStringLiteral("GlyphIconEngine");
}

QColor GlyphIconEngine::colourFor(QIcon::Mode mode) const
{
    if (mode == QIcon::Disabled)
        return QGuiApplication::palette().color(QPalette::Disabled, QPalette::ButtonText);
    return m_colour;
}
