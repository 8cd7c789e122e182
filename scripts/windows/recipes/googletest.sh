# SPDX-License-Identifier: MIT
# GoogleTest for the test programs, linked statically into them; nothing of it ships.
version=1.12.1
package=googletest
spdx_licence='BSD-3-Clause'

recipe_build() {
    cmake_build \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
        -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
}
