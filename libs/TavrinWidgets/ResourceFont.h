#pragma once

#include <QString>

// Registers a font built into the program, as QFontDatabase::addApplicationFont
// does, and returns its id (-1 when it is no font). An uncompressed resource is
// handed over where it lies instead of being read into a copy, which for an icon
// font would keep over a megabyte on the heap for the few glyphs drawn.
int add_resource_font(const QString &resourcePath);
