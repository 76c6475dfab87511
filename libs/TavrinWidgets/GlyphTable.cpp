/*
 * Looks up glyphs in a table whose names are packed end to end. name cuts one name out between the
 * previous entry's end and its own, and find binary-searches the sorted names.
 */
#include "GlyphTable.h"

std::string_view GlyphTable::name(std::size_t index) const
{
    const std::size_t begin = index == 0 ? 0 : entries[index - 1].nameEnd;
    return names.substr(begin, entries[index].nameEnd - begin);
}

std::optional<char32_t> GlyphTable::find(std::string_view glyph) const
{
    std::size_t low = 0;
    std::size_t high = entries.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (name(middle) < glyph)
            low = middle + 1;
        else
            high = middle;
    }
    // low is now the first name not less than glyph; an index past the end, or a different name
    // there, means the font has no such glyph.
    if (low == entries.size() || name(low) != glyph)
        return std::nullopt;
    return entries[low].codePoint;
}
