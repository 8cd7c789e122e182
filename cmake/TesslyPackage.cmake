# SPDX-License-Identifier: MIT
# `cpack -G DEB` in the build folder: tessly_<release>_<arch>.deb with what `cmake --install` puts under /usr.

# The whole global offset table read-only once the program has started, as Debian's hardening asks.
target_link_options(tessly PRIVATE LINKER:-z,relro LINKER:-z,now)
target_link_options(tessly_faces PRIVATE LINKER:-z,relro LINKER:-z,now)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessly)
set(CPACK_PACKAGE_VERSION "${TESSLY_RELEASE}")
set(CPACK_PACKAGE_VENDOR "The Tessly developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hide part of a picture under a mosaic before sharing it")
set(CPACK_PACKAGE_DESCRIPTION "Tessly lays a mosaic over a rectangle of a picture, to hide a face, a name or
a number plate before a photo is shared: open a picture, make a working copy
at 100, 75, 50, 35 or 25 percent, drag a rectangle over it, say into how many
columns and rows it is divided, run the mosaic and save a JPEG file.
.
The interface is in Japanese. Tessly keeps no settings and writes no file but
the JPEG the user saves.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(TESSLY_MAINTAINER "The Tessly developers <tessly@users.noreply.github.com>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSLY_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TESSLY_HOMEPAGE}")
# What the program links; dpkg-shlibdeps works it out from the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What it loads at run time, which dpkg-shlibdeps cannot see: the JPEG library (opened by name on the
# first save), libheif (below), Qt's platform and image-format plugins and its Japanese translations, and the Gothic face.
# The JPEG library's package is the one that holds the library the header came with (libjpeg62-turbo on
# Debian, libjpeg-turbo8 on Ubuntu).
set(tessly_jpeg_package libjpeg62-turbo)
find_library(TESSLY_JPEG_LIBRARY NAMES jpeg)
find_program(TESSLY_DPKG_QUERY dpkg-query)
if(TESSLY_JPEG_LIBRARY AND TESSLY_DPKG_QUERY)
    file(REAL_PATH "${TESSLY_JPEG_LIBRARY}" tessly_jpeg_file)
    execute_process(COMMAND "${TESSLY_DPKG_QUERY}" --search "${tessly_jpeg_file}"
                    OUTPUT_VARIABLE tessly_jpeg_owner ERROR_QUIET RESULT_VARIABLE tessly_jpeg_found)
    if(tessly_jpeg_found EQUAL 0 AND tessly_jpeg_owner MATCHES "^([^:,]+)")
        set(tessly_jpeg_package "${CMAKE_MATCH_1}")
    endif()
endif()
# libheif, opened on the first HEIC or AVIF file: its runtime package and, where the release ships libheif's
# HEVC and AV1 decoders as plugins of their own (Debian 13, Ubuntu 24.04), those two.
set(tessly_heif_packages libheif1)
if(TESSLY_DPKG_QUERY)
    foreach(plugin libheif-plugin-libde265 libheif-plugin-dav1d)
        execute_process(COMMAND "${TESSLY_DPKG_QUERY}" --show --showformat=\${Status} ${plugin}
                        OUTPUT_VARIABLE tessly_plugin_status ERROR_QUIET)
        if(tessly_plugin_status MATCHES "install ok installed")
            list(APPEND tessly_heif_packages ${plugin})
        endif()
    endforeach()
endif()
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
    "${tessly_jpeg_package}"
    ${tessly_heif_packages}
    qt6-qpa-plugins
    qt6-image-formats-plugins
    qt6-translations-l10n
    "fonts-ipafont-gothic | fonts-japanese-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)

# Debian's own files beside the installed ones: the copyright file, the changelog and the compressed manual.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebianStaging.cmake")
set(CPACK_TESSLY_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_TESSLY_RELEASE "${TESSLY_RELEASE}")
set(CPACK_TESSLY_MAINTAINER "${TESSLY_MAINTAINER}")
set(CPACK_TESSLY_CHANGELOG_DATE "${TESSLY_RELEASE_DATE_RFC2822}")

include(CPack)

# The packaging check: install into a scratch folder, validate, pack and lint. Not in the sanitizer build,
# whose program is not one to ship.
if(TESSLY_BUILD_TESTS AND NOT TESSLY_SANITIZE)
    add_test(NAME packaging COMMAND "${PROJECT_SOURCE_DIR}/tests/check_package.sh" "${PROJECT_BINARY_DIR}")
endif()
