#pragma once

// The two icon fonts whose glyphs the views draw.
enum class IconFont {
    MaterialDesignIcons,
    Phosphor,
};

// A glyph named by its font and its name within that font, such as
// {IconFont::MaterialDesignIcons, "refresh"}.
struct GlyphName
{
    IconFont font = IconFont::MaterialDesignIcons;
    const char *name = "";
};
