# SPDX-License-Identifier: GPL-3.0-or-later
# Installing Pagoro as a desktop application, and its Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(PAGORO_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS pagoro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The page check's child process: only the program starts it.
install(TARGETS pagoro-check RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pagoro)
install(FILES ${PAGORO_PACKAGING_DIR}/${PAGORO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PAGORO_PACKAGING_DIR}/${PAGORO_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PAGORO_PACKAGING_DIR}/${PAGORO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PAGORO_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pagoro)

# The validators' tests are there wherever their tools are; scripts/test installs both and asks
# for them with PAGORO_REQUIRE_VALIDATORS, so that CI never runs without them.
if(BUILD_TESTING)
    option(PAGORO_REQUIRE_VALIDATORS "Fail to configure without desktop-file-validate and appstreamcli" OFF)
    if(PAGORO_REQUIRE_VALIDATORS)
        set(PAGORO_VALIDATOR_REQUIRED REQUIRED)
    endif()
    find_program(DESKTOP_FILE_VALIDATE desktop-file-validate ${PAGORO_VALIDATOR_REQUIRED})
    find_program(APPSTREAMCLI appstreamcli ${PAGORO_VALIDATOR_REQUIRED})
    if(DESKTOP_FILE_VALIDATE)
        add_test(NAME desktop_file
                 COMMAND ${DESKTOP_FILE_VALIDATE} ${PAGORO_PACKAGING_DIR}/${PAGORO_APP_ID}.desktop)
    else()
        message(STATUS "desktop-file-validate not found (package desktop-file-utils): the desktop entry is not checked")
    endif()
    if(APPSTREAMCLI)
        add_test(NAME metainfo
                 COMMAND ${APPSTREAMCLI} validate --no-net
                         ${PAGORO_PACKAGING_DIR}/${PAGORO_APP_ID}.metainfo.xml)
    else()
        message(STATUS "appstreamcli not found (package appstream): the metainfo is not checked")
    endif()
endif()

set(CPACK_PACKAGE_NAME pagoro)
set(CPACK_PACKAGE_VENDOR "Pagoro")
set(CPACK_PACKAGE_CONTACT "Pagoro developers <pagoro@pagoro.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write web pages by hand in HTML")
set(CPACK_PACKAGE_DESCRIPTION
    "Pagoro is a small desktop tool for writing web pages by hand: each button appends a\nready-made piece of HTML to the page source, at once or after a small dialog. The\ninterface is German.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY pagoro)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plugins or files, so dpkg-shlibdeps cannot see them: the SVG icon engine, for the icon
# theme's pictures in the file dialogs, and the German texts of Qt and of the page editor. The page
# editor's QScintilla library it finds itself, and GLib, which holds GIO for F5.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, libqscintilla2-qt6-l10n, fonts-liberation")
include(CPack)
