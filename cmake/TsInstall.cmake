# Installing into the freedesktop places (cmake --install, make install) and the Debian
# package (make deb).
include(GNUInstallDirs)

# --version answers with the version the package and the metainfo carry.
target_compile_definitions(tolvarsecrets PRIVATE TS_VERSION_TEXT="${PROJECT_VERSION}")
target_compile_definitions(tvlcli PRIVATE TS_VERSION_TEXT="${PROJECT_VERSION}")

# Manual pages go out compressed, as Debian wants them; -n keeps the archive free of the
# build's time stamp.
find_program(TS_GZIP gzip REQUIRED)
set(TS_MAN_PAGES)
foreach(page tolvarsecrets.1 tvlcli.1)
  configure_file(${PROJECT_SOURCE_DIR}/doc/${page}.in ${PROJECT_BINARY_DIR}/doc/${page} @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/${page}.gz
                     COMMAND ${TS_GZIP} -9nf -k ${PROJECT_BINARY_DIR}/doc/${page}
                     DEPENDS ${PROJECT_BINARY_DIR}/doc/${page}
                     COMMENT "Compressing ${page}")
  list(APPEND TS_MAN_PAGES ${PROJECT_BINARY_DIR}/doc/${page}.gz)
endforeach()
add_custom_target(ts_manpages ALL DEPENDS ${TS_MAN_PAGES})

# Everything that is installed, for make install and make deb to build without the tests.
add_custom_target(installables)
add_dependencies(installables tolvarsecrets tvlcli ts_manpages)

install(FILES ${TS_DESKTOP_BINARY}/${TS_DESKTOP_FILE_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TS_DESKTOP_BINARY}/${TS_DESKTOP_FILE_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TS_DESKTOP_BINARY}/${TS_DESKTOP_FILE_ID}.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${TS_DESKTOP_SOURCE}/tolvarsecrets.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TS_DESKTOP_FILE_ID}.svg)
# File managers show key files with the program's picture.
install(FILES ${TS_DESKTOP_SOURCE}/tolvarsecrets.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes
        RENAME ${TS_KEYFILE_ICON}.svg)
install(FILES ${TS_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package. dpkg-shlibdeps finds the libraries the programs link; what Qt loads as
# plugins it cannot see: the SVG plugins draw the icon theme's symbolic icons and our own
# pictures. The caches of menu entries, MIME types, icons and manual pages are refreshed by
# the file triggers of desktop-file-utils, shared-mime-info, hicolor-icon-theme and man-db, so
# the package needs no maintainer scripts of its own.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvarsecrets)
set(CPACK_PACKAGE_VENDOR Tolvar)
set(CPACK_PACKAGE_CONTACT "Tolvar <support@tolvar.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password, PIN and TAN-list manager")
set(CPACK_PACKAGE_DESCRIPTION
    "tolvarSecrets keeps logins, passwords, web addresses and remarks, filed in categories,
and the TAN lists of your banks in one key file under a master password. The command-line
companion tvlcli looks into key files, dumps them as JSON, builds them from JSON and exports
them as text.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tolvar.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adwaita-icon-theme, libqt6svg6")
# Menu database refresh, links opened in the browser (Qt asks xdg-open), and Qt's own dialogs
# in German.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
