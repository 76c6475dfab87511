#pragma once

#include "IconFont.h"

#include <QString>

// Standard glyphs for common menu actions. They are names only: the caller draws
// them in the colour it chooses.
namespace default_icons {

// A glyph that follows the theme: the filled glyph for "dark", its outline twin for
// "light".
struct ThemedGlyphName
{
    GlyphName dark;
    GlyphName light;

    // Throws InvalidValueError for a theme name other than "dark" or "light".
    GlyphName forTheme(const QString &theme) const;
};

inline constexpr GlyphName SEARCH_ICON { IconFont::MaterialDesignIcons, "refresh" };
inline constexpr GlyphName EXIT_ICON { IconFont::MaterialDesignIcons, "close-thick" };
inline constexpr GlyphName SAVE_ICON { IconFont::MaterialDesignIcons, "content-save" };
inline constexpr GlyphName SAVE_SETTINGS_ICON { IconFont::MaterialDesignIcons, "content-save-cog" };
inline constexpr GlyphName LOAD_ICON { IconFont::MaterialDesignIcons, "folder-open" };
inline constexpr GlyphName THEME_ICON { IconFont::MaterialDesignIcons, "theme-light-dark" };
inline constexpr GlyphName SOFTWARE_UPDATE_ICON { IconFont::Phosphor, "arrows-clockwise-bold" };
inline constexpr GlyphName FIRMWARE_UPDATE_ICON { IconFont::Phosphor, "download-fill" };

inline constexpr ThemedGlyphName MANUAL_ICON { { IconFont::MaterialDesignIcons, "help-circle" },
    { IconFont::MaterialDesignIcons, "help-circle-outline" } };
inline constexpr ThemedGlyphName LICENSE_ICON { { IconFont::MaterialDesignIcons, "note-text" },
    { IconFont::MaterialDesignIcons, "note-text-outline" } };
inline constexpr ThemedGlyphName THIRD_PARTY_ICON { { IconFont::MaterialDesignIcons, "file-send" },
    { IconFont::MaterialDesignIcons, "file-send-outline" } };
inline constexpr ThemedGlyphName ABOUT_ICON { { IconFont::MaterialDesignIcons, "information" },
    { IconFont::MaterialDesignIcons, "information-outline" } };

} // namespace default_icons
