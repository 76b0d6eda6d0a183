# Installation and the Debian package: the two programs, the desktop entry, the AppStream
# metainfo and the icon.
#
#   cmake --install build --prefix /usr/local
#   cpack --config build/CPackConfig.cmake -G DEB
#
# kolvanto-web is installed too: it serves the same page to a browser on machines without a display.
# The test and bench drivers (window probe, round-trip bench, unit tests) are never installed.

include(GNUInstallDirs)

install(TARGETS kolvanto kolvanto-web RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The entry, the icon and the window's program name all carry the application id, so desktops
# find the icon and group the window under its launcher.
configure_file(packaging/kolvanto.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/${KOLVANTO_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${KOLVANTO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# What software centres show of it, validated by the package test.
configure_file(packaging/kolvanto.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/${KOLVANTO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${KOLVANTO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ui/public/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KOLVANTO_APP_ID}.svg)

set(CPACK_PACKAGE_NAME kolvanto)
set(CPACK_PACKAGE_VENDOR "Kolvanto")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kolvanto maintainers <maintainers@kolvanto.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Budget familial hors ligne en Ariary / offline household budget in Ariary")
# The summary above is the first line; CPack indents these for the control file.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kolvanto aide un ménage à planifier et suivre son argent mois par mois :"
  "revenus, budgets, dépenses réelles, épargne à la banque, tableau de bord"
  "et rapport PDF. Les données restent dans un fichier SQLite local."
  ""
  "Kolvanto helps a household plan and follow its money month by month,"
  "offline. kolvanto-web serves the same pages to a browser on this machine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(DPKG_PROGRAM dpkg)
if(DPKG_PROGRAM)
  execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# The libraries come from dpkg-shlibdeps (the window draws its icon itself, so no image
# loader plug-in is needed). Inter, the page's first font, is declared by hand: without it the
# web view asks fontconfig for every family of the list at every size and weight, which
# lengthens the window's start by about a fifth. libcrypto is opened at run time, so its
# package is declared by hand too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-inter, libssl3")
set(CPACK_GENERATOR DEB)
include(CPack)

add_test(NAME deb_install
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/deb_install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(deb_install PROPERTIES TIMEOUT 180 LABELS packaging)
