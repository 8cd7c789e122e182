# SPDX-License-Identifier: MIT
# The version texts made from the project's one version number. Users know the release as major.minor with
# the minor in two digits ("0.03"), and the product as "Tessly ver" with the major, a point and minor then
# patch ("ver0.30"). Included by CMakeLists.txt; `cmake -DTESSLY_NUMERIC_VERSION=a.b.c.d -P` on this file
# prints the release, for scripts that name their packages after it.

if(CMAKE_SCRIPT_MODE_FILE)
    string(REPLACE "." ";" tessly_parts "${TESSLY_NUMERIC_VERSION}")
    list(GET tessly_parts 0 PROJECT_VERSION_MAJOR)
    list(GET tessly_parts 1 PROJECT_VERSION_MINOR)
    list(GET tessly_parts 2 PROJECT_VERSION_PATCH)
    list(GET tessly_parts 3 PROJECT_VERSION_TWEAK)
endif()

string(LENGTH "${PROJECT_VERSION_MINOR}" tessly_minor_digits)
if(tessly_minor_digits EQUAL 1)
    set(TESSLY_RELEASE "${PROJECT_VERSION_MAJOR}.0${PROJECT_VERSION_MINOR}")
else()
    set(TESSLY_RELEASE "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()
set(TESSLY_PRODUCT_NAME "Tessly ver${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")
set(TESSLY_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")

if(CMAKE_SCRIPT_MODE_FILE)
    message("${TESSLY_RELEASE}")
endif()
