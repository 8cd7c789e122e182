# SPDX-License-Identifier: MIT
# Qt's Core, Gui, Widgets and Test (for the tests) and no more, as DLLs, with its bundled libraries so that
# nothing of the host's is linked in. The host's Qt of the same version provides moc, rcc and uic.
# Tablet support is left out: its code needs the Wintab headers, which Debian's tarball lacks, and nothing
# here uses a pen. Direct2D is left out, and with it DirectWrite 3, which only Direct2D uses.
version=6.4.2+dfsg
package=qt6-base
prefix=$qt_prefix
# The plugins, which Qt loads by name; the DLLs they and the program import follow by themselves.
ships=(plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll
       plugins/imageformats/qgif.dll plugins/imageformats/qico.dll plugins/imageformats/qjpeg.dll)
licences=(LICENSES/LGPL-3.0-only.txt LICENSES/GPL-3.0-only.txt)
spdx_licence='LGPL-3.0-only OR GPL-2.0-only OR GPL-3.0-only'
bundles=yes

recipe_build() {
    # Debian's host Qt keeps its CMake files under the multiarch folder.
    local host_cmake_dir
    host_cmake_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake
    [ -f "$host_cmake_dir/Qt6/Qt6Config.cmake" ] || { echo "windows: no host Qt 6 under $host_cmake_dir" >&2; exit 1; }
    # Qt's image-format plugins install into the same prefix; they are built again after this.
    rm -rf "$qt_prefix"
    cmake_build \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
        -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DQT_BUILD_TESTS_BY_DEFAULT=OFF -DQT_BUILD_EXAMPLES_BY_DEFAULT=OFF \
        -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF \
        -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
        -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_doubleconversion=OFF \
        -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_png=ON -DFEATURE_jpeg=ON \
        -DFEATURE_gif=ON -DFEATURE_ico=ON -DFEATURE_testlib=ON
}
