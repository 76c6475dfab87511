#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

// Draws one glyph of a registered font, scaled to whatever square it is given. The
// disabled look uses the palette's disabled ButtonText colour.
class GlyphIconEngine : public QIconEngine
{
public:
    GlyphIconEngine(QString family, char32_t codePoint, QColor colour);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override { return false; }

private:
    QColor colourFor(QIcon::Mode mode) const;

    QString m_family;
    char32_t m_codePoint = 0;
    QColor m_colour;
};
