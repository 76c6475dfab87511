# Writes the Debian package's machine-readable copyright file to OUTPUT. The texts of
# third-party licences that Debian does not ship as common licences are read from the
# unpacked packages, so that none lives in the repository. Run as a script:
#   cmake -DOUTPUT=<file> -DTHIRD_PARTY_DIR=<third_party> -P DebianCopyright.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var OUTPUT THIRD_PARTY_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "DebianCopyright.cmake needs -D${var}=...")
  endif()
endforeach()

set(phosphor_licence "${THIRD_PARTY_DIR}/phosphor-icons/package/LICENSE")
if(NOT EXISTS "${phosphor_licence}")
  message(FATAL_ERROR "Licence text missing: ${phosphor_licence}\nRun scripts/setup.sh.")
endif()
file(STRINGS "${phosphor_licence}" phosphor_lines)

# The holder from the licence's own copyright line, such as "2020-2021 Phosphor Icons".
set(phosphor_holder "")
foreach(line IN LISTS phosphor_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(phosphor_holder "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
if(phosphor_holder STREQUAL "")
  message(FATAL_ERROR "No copyright line in ${phosphor_licence}")
endif()

# A licence text as a field's continuation lines: each indented by one blank, an
# empty line as " .". The title and the copyright line are fields of their own.
set(mit_text "")
foreach(line IN LISTS phosphor_lines)
  if(line MATCHES "^(MIT License|Copyright \\(c\\) .*)$")
    continue()
  endif()
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND mit_text " ${line}\n")
endforeach()
string(REGEX REPLACE "^( \\.\n)+" "" mit_text "${mit_text}")
string(REGEX REPLACE "( \\.\n)+$" "" mit_text "${mit_text}")

file(WRITE "${OUTPUT}" "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Velmora
Upstream-Contact: Tavrin <support@tavrin.example>
Source: https://www.tavrin.example/software
Comment: The programs carry the Open Sans font and two icon fonts compiled in;
 their stanzas name the files the build takes them from. The licences of the
 libraries the programs link are in /usr/share/velmora/THIRD-PARTY-LICENSES.txt.

Files: *
Copyright: 2026 Tavrin
License: GPL-3+

Files: /usr/share/fonts/truetype/open-sans/OpenSans-*.ttf
Copyright: 2010-2011 Google Corporation
License: Apache-2.0

Files: third_party/mdi-font/*
Copyright: Pictogrammers
License: Apache-2.0

Files: third_party/phosphor-icons/*
Copyright: ${phosphor_holder}
License: Expat

License: GPL-3+
 Velmora is free software: you may pass it on and change it under the terms of
 the GNU General Public License as published by the Free Software Foundation,
 version 3 or, at your option, any later version. It comes without any
 warranty, to the extent the law allows; the licence says so in full.
 .
 On Debian systems, the complete text of version 3 of the GNU General Public
 License is in /usr/share/common-licenses/GPL-3.

License: Apache-2.0
 On Debian systems, the complete text of the Apache License, Version 2.0, is
 in /usr/share/common-licenses/Apache-2.0.

License: Expat
${mit_text}")
