# SPDX-License-Identifier: MIT
# Little CMS, the colour engine that the loader brings each picture into sRGB with: the DLL only
# (liblcms2-2.dll), linked by the program, without its tools, samples or tests.
version=2.14
package=lcms2
ships=(bin/liblcms2-2.dll)
licences=(COPYING)
spdx_licence='MIT'

recipe_build() {
    meson_build -Ddefault_library=shared
}
