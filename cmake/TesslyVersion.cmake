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

# The release date as Debian's changelog writes it ("Sun, 20 Dec 2026 00:00:00 +0000"); the weekday by
# Sakamoto's rule, since CMake reads no dates.
if(TESSLY_RELEASE_DATE)
    if(NOT TESSLY_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        message(FATAL_ERROR "TESSLY_RELEASE_DATE is '${TESSLY_RELEASE_DATE}', not YYYY-MM-DD")
    endif()
    set(tessly_year "${CMAKE_MATCH_1}")
    math(EXPR tessly_month "1${CMAKE_MATCH_2} - 100")
    math(EXPR tessly_day "1${CMAKE_MATCH_3} - 100")
    set(tessly_month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR tessly_month_index "${tessly_month} - 1")
    list(GET tessly_month_offsets ${tessly_month_index} tessly_offset)
    set(tessly_y "${tessly_year}")
    if(tessly_month LESS 3)
        math(EXPR tessly_y "${tessly_y} - 1")
    endif()
    math(EXPR tessly_weekday "(${tessly_y} + ${tessly_y} / 4 - ${tessly_y} / 100 + ${tessly_y} / 400 + ${tessly_offset} + ${tessly_day}) % 7")
    set(tessly_weekdays Sun Mon Tue Wed Thu Fri Sat)
    set(tessly_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET tessly_weekdays ${tessly_weekday} tessly_weekday_name)
    list(GET tessly_months ${tessly_month_index} tessly_month_name)
    set(TESSLY_RELEASE_DATE_RFC2822
        "${tessly_weekday_name}, ${CMAKE_MATCH_3} ${tessly_month_name} ${tessly_year} 00:00:00 +0000")
endif()
