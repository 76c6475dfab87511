#pragma once

#include <QtGlobal>

#include <optional>
#include <span>
#include <string_view>

// One glyph of an icon font: where its name ends in the table's names, and its code
// point. The name begins where the previous entry's ends.
struct GlyphEntry
{
    quint32 nameEnd = 0;
    char32_t codePoint = 0;
};

// An icon font's glyphs, sorted by name. The names lie end to end in one string and
// the entries hold no pointers, so that thousands of glyphs cost the program neither
// relocations nor heap at start-up.
struct GlyphTable
{
    std::string_view names;
    std::span<const GlyphEntry> entries;

    std::string_view name(std::size_t index) const;
    std::optional<char32_t> find(std::string_view glyph) const;
};

// Generated at build time from the CSS inside each icon-font package.
namespace glyph_table {
extern const GlyphTable materialDesignIcons;
extern const GlyphTable phosphor;
} // namespace glyph_table
