# SPDX-License-Identifier: MIT
# The AV1 decoder that libheif decodes AVIF pictures with: the DLL only (libdav1d.dll) with its assembly,
# without its command-line tool, examples or tests.
version=1.0.0
package=dav1d
ships=(bin/libdav1d.dll)
licences=(COPYING doc/PATENTS)
spdx_licence='BSD-2-Clause'

recipe_build() {
    meson_build -Ddefault_library=shared -Denable_asm=true \
        -Denable_tools=false -Denable_examples=false -Denable_tests=false -Denable_docs=false
}
