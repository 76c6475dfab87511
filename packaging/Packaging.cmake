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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Tavrin")
set(CPACK_PACKAGE_CONTACT "Tavrin <support@tavrin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Console for the Tavrin SiPM photodetector")
set(CPACK_PACKAGE_DESCRIPTION "Finds attached Tavrin SiPM photodetectors by their USB ids, \
reads count and temperature continuously, plots them live, saves the data as .csv or .txt \
and writes the detector's baseline, temperature compensation and precision.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY velmora)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tavrin.example/software")
# The shared libraries the programs link are found by dpkg-shlibdeps; OpenSSL, which
# Qt loads at run time for the update check's HTTPS, has to be named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
