# SPDX-License-Identifier: MIT
# The HEIF reader's library (libheif.dll), which the program opens on the first HEIC or AVIF file. Its
# decoders are linked in, not loaded as plugins: libde265 for HEIC and dav1d for AVIF. No encoders and no
# examples; of what it installs only the DLL ships.
version=1.15.1
package=libheif
depends=(libde265 dav1d)
ships=(bin/libheif.dll)
licences=(COPYING)
spdx_licence='LGPL-3.0-or-later'

recipe_build() {
    cross_pkg_config
    cmake_build \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
        -DCMAKE_FIND_ROOT_PATH="$deps_prefix" \
        -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DWITH_EXAMPLES=OFF -DENABLE_PLUGIN_LOADING=OFF \
        -DWITH_LIBDE265=ON -DWITH_DAV1D=ON \
        -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF
    # A libheif that found no decoder still builds; it would then open no photo of that kind.
    local imports
    imports=$("$mingw-objdump" -p "$deps_prefix/bin/libheif.dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
    grep -qx libde265.dll <<<"$imports" && grep -qx libdav1d.dll <<<"$imports" ||
        { echo "windows: libheif.dll does not import both libde265.dll and libdav1d.dll: $imports" >&2; exit 1; }
}
