#pragma once

#include "IconFont.h"

#include <QColor>
#include <QIcon>
#include <QString>

// Turns icon-font glyphs into icons that draw crisply at any size in a given colour.
// Use from the GUI thread only: the fonts are registered with the application font
// database on first use.
class NamedIcon
{
public:
    NamedIcon() = delete;

    // Drawn in the application palette's ButtonText colour at the time of the call.
    static QIcon icon(IconFont font, const QString &glyph);
    static QIcon icon(IconFont font, const QString &glyph, const QColor &colour);
    static QIcon icon(const GlyphName &glyph);
    static QIcon icon(const GlyphName &glyph, const QColor &colour);

    // Throws InvalidValueError naming the font and the glyph when the font has no
    // glyph of that name.
    static char32_t codePoint(IconFont font, const QString &glyph);
    // The family under which the font is registered; registers it on first use.
    static QString fontFamily(IconFont font);
    // The font's display name, as used in error messages.
    static QString fontName(IconFont font);
};
