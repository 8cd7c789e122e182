# SPDX-License-Identifier: MIT
# The face detector's library, which the detector's own module (tessly-faces.dll) is built with; the program
# opens that module on the first face search. The detector is templates in dlib's headers and its model is
# embedded in the module, which then uses nothing of the compiled library: a static one, so that whatever it
# might use is linked in and no DLL of dlib's ships. Only the library: no GUI, image files, BLAS, LAPACK,
# SQLite or CUDA, none of which the HOG face detector uses. Its licence and its place in the bill still ship.
version=19.24+dfsg
package=dlib
ships=()
licences=(LICENSE.txt)
spdx_licence='BSL-1.0'

recipe_build() {
    # Debian's series names the library's version from SOVERSION, which Debian's build sets.
    cmake_build \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
        -DBUILD_SHARED_LIBS=OFF -DSOVERSION=19.1 -DDLIB_NO_GUI_SUPPORT=ON \
        -DDLIB_USE_BLAS=OFF -DDLIB_USE_LAPACK=OFF -DDLIB_USE_CUDA=OFF -DDLIB_USE_MKL_FFT=OFF \
        -DDLIB_JPEG_SUPPORT=OFF -DDLIB_PNG_SUPPORT=OFF -DDLIB_GIF_SUPPORT=OFF -DDLIB_WEBP_SUPPORT=OFF \
        -DDLIB_LINK_WITH_SQLITE3=OFF -DUSE_SSE4_INSTRUCTIONS=OFF -DUSE_AVX_INSTRUCTIONS=OFF
}
