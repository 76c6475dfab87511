/*
 * Picks a themed glyph's variant by exact, case-sensitive theme name; any other name throws.
 */
#include "DefaultIcons.h"

#include "InvalidValueError.h"

namespace default_icons {

GlyphName ThemedGlyphName::forTheme(const QString &theme) const
{
    if (theme == QLatin1String("dark"))
        return dark;
    if (theme == QLatin1String("light"))
        return light;
    throw InvalidValueError(QStringLiteral("Invalid theme: %1").arg(theme));
}

} // namespace default_icons
