#pragma once

#include <span>
#include <string_view>

// One glyph of an icon font: its CSS name and its code point.
struct GlyphEntry
{
    std::string_view name;
    char32_t codePoint = 0;
};

// Generated at build time from the CSS inside each icon-font package.
namespace glyph_table {
extern const std::span<const GlyphEntry> materialDesignIcons;
extern const std::span<const GlyphEntry> phosphor;
} // namespace glyph_table
