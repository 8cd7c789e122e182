# SPDX-License-Identifier: MIT
# The JPEG library that the writer opens on the first save: the DLL only (libjpeg-62.dll, the 6.2 ABI that
# the writer's header speaks), with its SIMD code.
version=2.1.5
package=libjpeg-turbo
ships=(bin/libjpeg-62.dll)
licences=(LICENSE.md README.ijg)
spdx_licence='IJG AND BSD-3-Clause AND Zlib'

recipe_build() {
    cmake_build \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
        -DCMAKE_ASM_NASM_COMPILER=nasm \
        -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_SIMD=ON \
        -DREQUIRE_SIMD=ON
}
