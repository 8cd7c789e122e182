# SPDX-License-Identifier: MIT
# The face detector's library (libdlib.dll), which the detector's own module (tessly-faces.dll) imports; the
# program opens that module on the first face search. Only the library: no GUI, image files, BLAS, LAPACK,
# SQLite or CUDA, none of which the HOG face detector uses; its model comes with dlib's headers.
version=19.24+dfsg
package=dlib
ships=(bin/libdlib.dll)
licences=(LICENSE.txt)
spdx_licence='BSL-1.0'

recipe_build() {
    # Debian's series names the library's version from SOVERSION, which Debian's build sets.
    cmake_build \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
        -DBUILD_SHARED_LIBS=ON -DSOVERSION=19.1 -DDLIB_NO_GUI_SUPPORT=ON \
        -DDLIB_USE_BLAS=OFF -DDLIB_USE_LAPACK=OFF -DDLIB_USE_CUDA=OFF -DDLIB_USE_MKL_FFT=OFF \
        -DDLIB_JPEG_SUPPORT=OFF -DDLIB_PNG_SUPPORT=OFF -DDLIB_GIF_SUPPORT=OFF -DDLIB_WEBP_SUPPORT=OFF \
        -DDLIB_LINK_WITH_SQLITE3=OFF -DUSE_SSE4_INSTRUCTIONS=OFF -DUSE_AVX_INSTRUCTIONS=OFF
}
