#include "NamedIcon.h"

#include "GlyphIconEngine.h"
#include "GlyphTable.h"
#include "InvalidValueError.h"
#include "ResourceFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>

#include <span>

namespace {

QHash<QString, char32_t> indexed(std::span<const GlyphEntry> entries)
{
    QHash<QString, char32_t> index;
    index.reserve(qsizetype(entries.size()));
    for (const GlyphEntry &entry : entries)
        index.insert(
            QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size())), entry.codePoint);
    return index;
}

const QHash<QString, char32_t> &glyphIndex(IconFont font)
{
    static const QHash<QString, char32_t> materialDesignIcons
        = indexed(glyph_table::materialDesignIcons);
    static const QHash<QString, char32_t> phosphor = indexed(glyph_table::phosphor);
    return font == IconFont::Phosphor ? phosphor : materialDesignIcons;
}

QString registerFont(const QString &resourcePath)
{
    const int id = add_resource_font(resourcePath);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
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
    const QHash<QString, char32_t> &index = glyphIndex(font);
    const auto found = index.constFind(glyph);
    if (found == index.constEnd())
        throw InvalidValueError(
            QStringLiteral("%1 has no glyph named \"%2\"").arg(fontName(font), glyph));
    return found.value();
}

QString NamedIcon::fontFamily(IconFont font)
{
    if (font == IconFont::Phosphor) {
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
