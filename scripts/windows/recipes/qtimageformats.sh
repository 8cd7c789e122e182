# SPDX-License-Identifier: MIT
# Qt's further image-format plugins (ICNS, TGA, WBMP, TIFF and WebP; the last two with their bundled
# libtiff and libwebp), installed into the Windows Qt. MNG and JPEG 2000 would need libraries that have no
# bundled copy.
version=6.4.2
package=qt6-imageformats
depends=(qtbase)
prefix=$qt_prefix
ships=(plugins/imageformats/qicns.dll plugins/imageformats/qtga.dll plugins/imageformats/qtiff.dll
       plugins/imageformats/qwbmp.dll plugins/imageformats/qwebp.dll)
licences=(LICENSES/LGPL-3.0-only.txt)
spdx_licence='LGPL-3.0-only OR GPL-2.0-only OR GPL-3.0-only'
bundles=yes

recipe_build() {
    cmake_build \
        -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
        -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF \
        -DFEATURE_jasper=OFF -DFEATURE_mng=OFF -DFEATURE_tiff=ON -DFEATURE_webp=ON \
        -DFEATURE_system_tiff=OFF -DFEATURE_system_webp=OFF
}
