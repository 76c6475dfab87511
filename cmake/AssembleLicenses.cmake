# Writes LICENSE.txt and THIRD-PARTY-LICENSES.txt into OUTPUT_DIR from the licence
# texts that the installed packages ship, so that no third-party text lives in the
# repository. Run as a script:
#   cmake -DOUTPUT_DIR=<folder> -DTHIRD_PARTY_DIR=<third_party> -P AssembleLicenses.cmake
# A file is only rewritten when its content changes.
cmake_minimum_required(VERSION 3.25)

foreach(var OUTPUT_DIR THIRD_PARTY_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "AssembleLicenses.cmake needs -D${var}=...")
  endif()
endforeach()

set(doc_dir /usr/share/doc)
set(gpl3_text /usr/share/common-licenses/GPL-3)
# The Qt modules the program links, directly or through QCustomPlot.
set(qt_packages
  libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6concurrent6
  libqt6printsupport6 libqt6serialport6 libqt6svg6 libqt6svgwidgets6 libqt6dbus6)

function(read_required path out)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "Licence text missing: ${path}\nRun scripts/setup.sh to install it.")
  endif()
  file(READ "${path}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(rule "================================================================================")

# Appends one section: a heading between two rules, then the text.
function(append_section out heading text)
  set(section "${rule}\n${heading}\n${rule}\n\n${text}")
  if(NOT section MATCHES "\n$")
    string(APPEND section "\n")
  endif()
  set(${out} "${${out}}\n${section}" PARENT_SCOPE)
endfunction()

function(write_if_changed name content)
  set(staged "${OUTPUT_DIR}/${name}.new")
  file(WRITE "${staged}" "${content}")
  file(COPY_FILE "${staged}" "${OUTPUT_DIR}/${name}" ONLY_IF_DIFFERENT)
  file(REMOVE "${staged}")
endfunction()

# Our own licence: a short header, then the GPL text.
read_required("${gpl3_text}" gpl3)
set(own_header [=[
Velmora, the console for Tavrin SiPM photodetectors
Copyright (C) 2026 Tavrin

Velmora is licensed under the GNU General Public License, version 3 or, at your
option, any later version (SPDX: GPL-3.0-or-later). It comes with no warranty,
to the extent the law allows; sections 15 and 16 below say so in full. The
plotting library it links, QCustomPlot, is itself licensed under GPL-3.0.

The licences of the other software that Velmora uses are in
THIRD-PARTY-LICENSES.txt, next to this file.

The text of version 3 of the licence follows.

]=])
write_if_changed(LICENSE.txt "${own_header}${rule}\n\n${gpl3}")

# Third-party licences. Qt modules built from one source package share one copyright
# file, which is given once under the names of all of them.
set(third_party [=[
Velmora uses the software listed below. Each section holds the copyright and
licence information that the software is distributed with.
]=])

set(qt_texts "")
foreach(package IN LISTS qt_packages)
  set(path "${doc_dir}/${package}/copyright")
  read_required("${path}" text)
  string(SHA256 digest "${text}")
  if(NOT digest IN_LIST qt_texts)
    list(APPEND qt_texts ${digest})
    set(qt_text_${digest} "${text}")
  endif()
  list(APPEND qt_packages_${digest} ${package})
endforeach()
foreach(digest IN LISTS qt_texts)
  list(JOIN qt_packages_${digest} ", " names)
  append_section(third_party "Qt 6 (${names})" "${qt_text_${digest}}")
endforeach()

read_required("${doc_dir}/libqcustomplot2.1-qt6/copyright" text)
append_section(third_party "QCustomPlot (libqcustomplot2.1-qt6)" "${text}")
read_required("${doc_dir}/libmosquitto1/copyright" text)
append_section(third_party "Mosquitto client library (libmosquitto1)" "${text}")
read_required("${doc_dir}/libqt6keychain1/copyright" text)
append_section(third_party "QtKeychain (libqt6keychain1)" "${text}")
read_required("${doc_dir}/fonts-open-sans/copyright" text)
append_section(third_party "Open Sans (fonts-open-sans)" "${text}")
read_required("${THIRD_PARTY_DIR}/phosphor-icons/package/LICENSE" text)
append_section(third_party "Phosphor Icons (phosphor-icons 1.4.2)" "${text}")
read_required("${THIRD_PARTY_DIR}/mdi-font/package/LICENSE" text)
append_section(third_party "Material Design Icons (@mdi/font 6.9.96)" "${text}")

write_if_changed(THIRD-PARTY-LICENSES.txt "${third_party}")
