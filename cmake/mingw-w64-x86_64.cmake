# SPDX-License-Identifier: MIT
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads variant, which
# std::thread and std::mutex need). Libraries, headers and packages are looked for only under
# CMAKE_FIND_ROOT_PATH (the Windows Qt, libjpeg-turbo and GoogleTest built for it), never the host's;
# programs (moc, rcc, Wine) come from the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSLY_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSLY_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSLY_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSLY_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TESSLY_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TESSLY_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TESSLY_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
