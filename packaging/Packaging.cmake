# Installation and the Debian package: the programs, their licence texts, a desktop
# entry, the icon, and a udev rule that lets the person at the desk open the
# photodetector's serial port. Everything the programs read at run time (style
# sheets, fonts, icons) is compiled in.
include(GNUInstallDirs)

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "$<TARGET_FILE_DIR:velmora>/LICENSE.txt"
              "$<TARGET_FILE_DIR:velmora>/THIRD-PARTY-LICENSES.txt"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/velmora.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${CMAKE_BINARY_DIR}/resources/generated/tavrin-icon.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME velmora.svg)
install(FILES "${CMAKE_BINARY_DIR}/resources/generated/tavrin-icon-256.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME velmora.png)
# udev reads rules from /usr/lib/udev/rules.d whatever the prefix.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/70-velmora-photodetector.rules"
        DESTINATION lib/udev/rules.d)

# What Debian asks of every package: the copyright in machine-readable form, the
# package's changelog and a manual page for each program, made here at build time.
find_program(VELMORA_HELP2MAN help2man)
if(NOT VELMORA_HELP2MAN)
  message(FATAL_ERROR "help2man is missing: run scripts/setup.sh")
endif()
set(package_doc "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${package_doc}")
add_custom_command(OUTPUT "${package_doc}/copyright"
  COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${package_doc}/copyright"
          "-DTHIRD_PARTY_DIR=${VELMORA_THIRD_PARTY_DIR}"
          -P "${CMAKE_CURRENT_LIST_DIR}/DebianCopyright.cmake"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/DebianCopyright.cmake"
  COMMENT "Writing the package's copyright file"
  VERBATIM)
# gzip -n leaves out the name and time, so that the same text gives the same bytes.
add_custom_command(OUTPUT "${package_doc}/changelog.Debian.gz"
  COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_LIST_DIR}/changelog"
          "${package_doc}/changelog.Debian"
  COMMAND gzip -9nf "${package_doc}/changelog.Debian"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/changelog"
  VERBATIM)
set(package_files "${package_doc}/copyright" "${package_doc}/changelog.Debian.gz")

# velmora_manual_page(TARGET SUMMARY [INCLUDES FILE...]): section 1 page from the
# program's --help and --version, with the sections of the help2man include files.
function(velmora_manual_page target summary)
  cmake_parse_arguments(ARG "" "" "INCLUDES" ${ARGN})
  set(page "${package_doc}/${target}.1")
  set(includes "")
  foreach(file IN LISTS ARG_INCLUDES)
    list(APPEND includes "--include=${file}")
  endforeach()
  add_custom_command(OUTPUT "${page}.gz"
    COMMAND "${VELMORA_HELP2MAN}" --no-info --section=1 "--name=${summary}" ${includes}
            "--output=${page}" "$<TARGET_FILE:${target}>"
    COMMAND gzip -9nf "${page}"
    DEPENDS ${target} ${ARG_INCLUDES}
    COMMENT "Writing the manual page of ${target}"
    VERBATIM)
  set(package_files ${package_files} "${page}.gz" PARENT_SCOPE)
  install(FILES "${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
velmora_manual_page(velmora "console for the Tavrin SiPM photodetector")
# The top-level help names the commands; the page also holds each command's options,
# the file formats and the exit statuses.
set(cli_commands "${package_doc}/velmora-cli-commands.h2m")
add_custom_command(OUTPUT "${cli_commands}"
  COMMAND "${CMAKE_COMMAND}" "-DCLI=$<TARGET_FILE:velmora-cli>" "-DOUTPUT=${cli_commands}"
          -P "${CMAKE_CURRENT_LIST_DIR}/CliCommandsManual.cmake"
  DEPENDS velmora-cli "${CMAKE_CURRENT_LIST_DIR}/CliCommandsManual.cmake"
  COMMENT "Writing the commands of velmora-cli's manual page"
  VERBATIM)
velmora_manual_page(velmora-cli "read and control Tavrin SiPM photodetectors from a terminal"
  INCLUDES "${cli_commands}" "${CMAKE_CURRENT_LIST_DIR}/velmora-cli.h2m")
add_custom_target(velmora_package_files ALL DEPENDS ${package_files})
install(FILES "${package_doc}/copyright" "${package_doc}/changelog.Debian.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velmora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Tavrin")
set(CPACK_PACKAGE_CONTACT "Tavrin <support@tavrin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Console for the Tavrin SiPM photodetector")
# Debian wants the long description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Finds attached Tavrin SiPM photodetectors by their USB ids, \
reads count\nand temperature continuously, plots them live, saves the data as .csv or \
.txt\nand writes the detector's baseline, temperature compensation and precision.\n\
velmora-cli does the same from a terminal or a script.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY velmora)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first packaging of this version: 1.0.0-1.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tavrin.example/software")
# The shared libraries the programs link are found by dpkg-shlibdeps; OpenSSL, which
# Qt loads at run time for the update check's HTTPS, has to be named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
