# SPDX-License-Identifier: MIT
# The version texts made from the project's one version number. Users know the release as major.minor with
# the minor in two digits ("0.03"), and the product as "Tessly ver" with the major, a point and minor then
# patch ("ver0.30"). Included by CMakeLists.txt. Scripts read the texts from the build, never from the
# project() line.

string(LENGTH "${PROJECT_VERSION_MINOR}" tessly_minor_digits)
if(tessly_minor_digits EQUAL 1)
    set(TESSLY_RELEASE "${PROJECT_VERSION_MAJOR}.0${PROJECT_VERSION_MINOR}")
else()
    set(TESSLY_RELEASE "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()
set(TESSLY_PRODUCT_NAME "Tessly ver${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")
set(TESSLY_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")

