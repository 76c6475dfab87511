/*
 * Turns a font and a glyph name into a QIcon. The name is looked up in that font's generated glyph
 * table, and the font is registered from the resources the first time its family is asked for. A
 * GlyphIconEngine then draws the code point. The overloads without a colour take the palette's
 * ButtonText colour at call time; the GlyphName overloads convert the name from Latin-1 and
 * forward it.
 */
#include "NamedIcon.h"

#include "GlyphIconEngine.h"
#include "GlyphTable.h"
#include "InvalidValueError.h"
#include "ResourceFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

#include <optional>
#include <string_view>

namespace {

const GlyphTable &glyphTable(IconFont font)
{
    // Any value other than Phosphor selects the Material Design Icons table.
    return font == IconFont::Phosphor ? glyph_table::phosphor : glyph_table::materialDesignIcons;
}

QString registerFont(const QString &resourcePath)
{
    const int id = add_resource_font(resourcePath);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        // A font that fails to register yields an empty family, and the caller's static keeps that
        // result.
        qWarning("Could not register the icon font %s", qPrintable(resourcePath));
        return {};
    }
    return families.constFirst();
}

} // namespace

QIcon NamedIcon::icon(IconFont font, const QString &glyph)
{
    return icon(font, glyph, QGuiApplication::palette().color(QPalette::ButtonText));
}

QIcon NamedIcon::icon(IconFont font, const QString &glyph, const QColor &colour)
{
    // An unknown glyph throws from codePoint, so no icon or engine is made for it.
    return QIcon(new GlyphIconEngine(fontFamily(font), codePoint(font, glyph), colour));
}

QIcon NamedIcon::icon(const GlyphName &glyph)
{
    return icon(glyph.font, QString::fromLatin1(glyph.name));
}

QIcon NamedIcon::icon(const GlyphName &glyph, const QColor &colour)
{
    return icon(glyph.font, QString::fromLatin1(glyph.name), colour);
}

char32_t NamedIcon::codePoint(IconFont font, const QString &glyph)
{
    // Names are plain ASCII, so a glyph with any other character is none of them.
    const QByteArray name = glyph.toLatin1();
    const std::optional<char32_t> found
        = glyphTable(font).find(std::string_view(name.constData(), size_t(name.size())));
    if (!found)
        throw InvalidValueError(
            QStringLiteral("%1 has no glyph named \"%2\"").arg(fontName(font), glyph));
    return *found;
}

QString NamedIcon::fontFamily(IconFont font)
{
    if (font == IconFont::Phosphor) {
        // The function-local static registers each font on the first call only; a failed
        // registration is not tried again.
        static const QString phosphor
            = registerFont(QStringLiteral(":/tavrin-widgets/fonts/phosphor.ttf"));
        return phosphor;
    }
    static const QString materialDesignIcons
        = registerFont(QStringLiteral(":/tavrin-widgets/fonts/materialdesignicons.ttf"));
    return materialDesignIcons;
}

QString NamedIcon::fontName(IconFont font)
{
    return font == IconFont::Phosphor ? QStringLiteral("Phosphor")
                                      : QStringLiteral("Material Design Icons");
}
