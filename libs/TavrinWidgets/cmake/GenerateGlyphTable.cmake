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

# "name,code" sorts by name: the comma comes before every character of a name.
set(glyphs "")
set(name "")
foreach(line IN LISTS lines)
  if(line MATCHES "${selector_regex}")
    set(name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "${content_regex}" AND NOT name STREQUAL "")
    list(APPEND glyphs "${name},${CMAKE_MATCH_1}")
    set(name "")
  endif()
endforeach()

list(LENGTH glyphs count)
if(count EQUAL 0)
  message(FATAL_ERROR "GenerateGlyphTable: no \".${PREFIX}-\" glyphs found in ${CSS}")
endif()
list(SORT glyphs COMPARE STRING)

set(names "")
set(entries "")
set(end 0)
foreach(glyph IN LISTS glyphs)
  string(REPLACE "," ";" parts "${glyph}")
  list(GET parts 0 name)
  list(GET parts 1 code)
  string(LENGTH "${name}" length)
  math(EXPR end "${end} + ${length}")
  string(APPEND names "    \"${name}\"\n")
  string(APPEND entries "    {${end}, 0x${code}},\n")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${CSS}; do not edit.
#include \"GlyphTable.h\"

namespace {
constexpr char names[] =
${names}    \"\";
constexpr GlyphEntry entries[] = {
${entries}};
} // namespace

const GlyphTable ${TABLE} { { names, sizeof(names) - 1 }, entries };
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
