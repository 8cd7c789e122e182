# SPDX-License-Identifier: MIT
# The HEVC decoder that libheif decodes HEIC photos with: the DLL only (libde265.dll), without its example
# decoder, its encoder or SDL. libde265 is LGPL: as a DLL of its own beside the program it stays
# replaceable, as the licence asks.
version=1.0.11
package=libde265
ships=(bin/libde265.dll)
licences=(COPYING)
spdx_licence='LGPL-3.0-or-later'

recipe_build() {
    cmake_build \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
        -DBUILD_SHARED_LIBS=ON -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
}
