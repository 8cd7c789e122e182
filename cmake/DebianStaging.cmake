# SPDX-License-Identifier: MIT
# Run by cpack after it has installed into its staging folder: adds what Debian wants beside the installed
# files (the copyright file, the changelog, the manual page compressed) and strips the program's notes.

set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
if(NOT IS_DIRECTORY "${stage}")
    message(FATAL_ERROR "No staged /usr under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
set(doc "${stage}/share/doc/tessly")
find_program(gzip_program gzip REQUIRED)

# cpack's strip leaves the compiler's notes; Debian's packages carry none.
find_program(strip_program strip REQUIRED)
execute_process(COMMAND "${strip_program}" --remove-section=.comment --remove-section=.note "${stage}/bin/tessly"
                RESULT_VARIABLE stripped)
if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "strip failed on ${stage}/bin/tessly")
endif()

# The copyright file in Debian's machine-readable form, with the licence text indented as it asks.
file(READ "${CPACK_TESSLY_SOURCE_DIR}/LICENSE" licence)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE "${doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tessly
Source: ${CPACK_DEBIAN_PACKAGE_HOMEPAGE}

Files: *
Copyright: 2026 The Tessly developers
License: MIT
 ${licence}
")
file(REMOVE "${doc}/LICENSE")

file(WRITE "${doc}/changelog"
"tessly (${CPACK_TESSLY_RELEASE}) unstable; urgency=medium

  * Release ${CPACK_TESSLY_RELEASE}.

 -- ${CPACK_TESSLY_MAINTAINER}  ${CPACK_TESSLY_CHANGELOG_DATE}
")

# gzip -9n: the best compression and no time stamp, so the same input gives the same package.
foreach(file IN ITEMS "${doc}/changelog" "${stage}/share/man/man1/tessly.1")
    execute_process(COMMAND "${gzip_program}" -9nf "${file}" RESULT_VARIABLE gzipped)
    if(NOT gzipped EQUAL 0)
        message(FATAL_ERROR "gzip failed on ${file}")
    endif()
endforeach()
