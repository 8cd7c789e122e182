# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, under CMAKE_INSTALL_PREFIX (and DESTDIR): the program, its desktop
# entry and icons, its AppStream data, its manual page and its licence.

include(GNUInstallDirs)
# Debian keeps a package's documents under its lower-case name. GNUInstallDirs (already included by Qt's
# set-up) made DOCDIR from the project's name, so it is set again unless given on the command line.
get_property(tessly_doc_dir_given CACHE CMAKE_INSTALL_DOCDIR PROPERTY VALUE)
if(NOT tessly_doc_dir_given)
    set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tessly")
endif()

# The desktop's name for Tessly: the desktop entry, the icons and the AppStream data are all called so.
set(TESSLY_APP_ID "io.github.tessly.tessly")
set(TESSLY_HOMEPAGE "https://github.com/tessly/tessly" CACHE STRING "The project's home page, named in its AppStream data")


target_compile_definitions(tessly PRIVATE TESSLY_APP_ID="${TESSLY_APP_ID}")

set(tessly_data "${PROJECT_BINARY_DIR}/data")
configure_file(data/tessly.desktop.in "${tessly_data}/${TESSLY_APP_ID}.desktop" @ONLY)
configure_file(data/tessly.metainfo.xml.in "${tessly_data}/${TESSLY_APP_ID}.metainfo.xml" @ONLY)
configure_file(data/tessly.1.in "${tessly_data}/tessly.1" @ONLY)

install(TARGETS tessly RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The face detector's module, where the program looks for it: beside it on Windows, in a folder of the
# program's own under the libraries elsewhere.
if(WIN32)
    install(TARGETS tessly_faces LIBRARY DESTINATION "${CMAKE_INSTALL_BINDIR}")
else()
    install(TARGETS tessly_faces LIBRARY DESTINATION "${TESSLY_FACE_MODULE_DIR}"
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The window looks for its decoder beside itself, or under libexec where a package keeps helper programs.
if(WIN32)
    install(TARGETS tessly-decode RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
else()
    install(TARGETS tessly-decode RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/tessly")
endif()
install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
if(WIN32)
    return()
endif()

# The freedesktop.org side: menu entry, icon theme, software centres and the manual.
install(FILES "${tessly_data}/${TESSLY_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${tessly_data}/${TESSLY_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${tessly_data}/tessly.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
foreach(size IN ITEMS 16 24 32 48 64 128 256)
    install(FILES "resources/icons/tessly-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME "${TESSLY_APP_ID}.png")
endforeach()
