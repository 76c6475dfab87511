# cmake -DCSS=<file> -DPREFIX=<mdi|ph> -DTABLE=<C++ name> -DOUTPUT=<file.cpp> -P GenerateGlyphTable.cmake
#
# Turns an icon font's CSS (".mdi-refresh::before {" followed by
# '  content: "\F0450";') into a C++ table of glyph names and code points. The
# CSS is read line by line: some of it is one huge base64 line.
foreach(arg CSS PREFIX TABLE OUTPUT)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "GenerateGlyphTable: ${arg} is not set")
  endif()
endforeach()

set(selector_regex "^\\.${PREFIX}-([a-z0-9-]+)::before {$")
set(content_regex "^  content: \"\\\\([0-9a-fA-F]+)\"")
file(STRINGS "${CSS}" lines REGEX "${selector_regex}|${content_regex}")

set(entries "")
set(count 0)
set(name "")
foreach(line IN LISTS lines)
  if(line MATCHES "${selector_regex}")
    set(name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "${content_regex}" AND NOT name STREQUAL "")
    string(APPEND entries "    {\"${name}\", 0x${CMAKE_MATCH_1}},\n")
    math(EXPR count "${count} + 1")
    set(name "")
  endif()
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "GenerateGlyphTable: no \".${PREFIX}-\" glyphs found in ${CSS}")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${CSS}; do not edit.
#include \"GlyphTable.h\"

#include <array>

namespace {
const std::array<GlyphEntry, ${count}> entries{{
${entries}}};
} // namespace

const std::span<const GlyphEntry> ${TABLE}{entries};
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
