#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's or Ubuntu's packages, whatever Tessly needs to build, run, test and package that is
# not there yet: the compiler and build tools, Qt 6 with its image-format plugins and Japanese translations,
# GoogleTest, the JPEG library and its command-line tools, the Japanese Gothic font the window uses, a second
# Japanese family for the font-fallback test, a virtual X server for the tests that run the window on X, a
# private session bus with the AT-SPI bus and its Python client for the accessibility check, the
# validators and packaging tools; then makes sure the
# ja_JP.UTF-8 locale exists, since the widget tests also run in it.
# With --bench, also what the benchmark's full run compares against: ImageMagick (djpeg and cjpeg come
# with the JPEG tools above). Its short run needs neither. With --coverage, also gcovr, which
# scripts/coverage.sh reports with.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    # The formatting and clang-tidy checks of the test script.
    clang-format clang-tidy
    qt6-base-dev qt6-qpa-plugins qt6-image-formats-plugins qt6-translations-l10n libgl-dev
    # Qt's xcb platform (libqxcb.so comes with libqt6gui6), and for the tests that run the window on it an X
    # server of their own and the X libraries they ask it through.
    libqt6gui6 xvfb libxcb1-dev libxcb-xtest0-dev
    libgtest-dev
    # The accessibility check: a private session bus (dbus-run-session), the AT-SPI bus it starts, and the
    # client library that reads the running window's accessible tree as a screen reader does.
    dbus at-spi2-core python3-pyatspi
    # The font catalogue the Japanese face is chosen from.
    libfontconfig-dev
    libjpeg-dev libjpeg-turbo-progs
    # The colour engine that brings each picture into sRGB by its profile.
    liblcms2-dev
    # HEIC and AVIF: libheif, opened at run time (its headers for the build only), with its decoders; its
    # example tools make the test fixtures and the bench's floor (heif-enc, heif-convert).
    libheif1 libheif-dev libheif-examples
    # The face detector's module links dlib (its HOG face detector carries its model in the headers).
    libdlib-dev
    # The filter of system calls that the picture decoder (tessly-decode) locks itself in.
    libseccomp-dev
    # The window's Gothic face. Noto Sans CJK is for the tests only: a Japanese family outside the
    # preferred list whose 12-point line is too tall for the caption labels.
    fonts-ipafont-gothic fonts-noto-cjk fonts-dejavu-core
    locales
    # The validators, and what cpack's Debian generator calls (file finds the ELF files for dpkg-shlibdeps).
    desktop-file-utils appstream dpkg-dev fakeroot file lintian
    # The test of the Windows build's recipe machinery, which unpacks and patches a source package of its own.
    patch xz-utils diffutils
    # The test of the Windows packages' bill of materials and its check.
    python3 python3-jsonschema zip
)
if [ "${1:-}" = "--bench" ]; then
    packages+=(imagemagick)
fi
if [ "${1:-}" = "--coverage" ]; then
    packages+=(gcovr)
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
else
    as_root=(sudo)
fi

updated=no
install_missing() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "Installing: ${missing[*]}"
    if [ "$updated" = no ]; then
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq
        updated=yes
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
}
install_missing "${packages[@]}"

# Newer releases (Debian 13, Ubuntu 24.04) ship libheif's codecs as plugins of their own: the HEVC and AV1
# decoders the reader needs, and the encoders that make the test fixtures. Older ones build them into libheif1
# and know no such packages.
heif_plugins=()
for package in libheif-plugin-libde265 libheif-plugin-dav1d libheif-plugin-x265 libheif-plugin-aomenc; do
    if apt-cache policy "$package" 2>/dev/null | grep -q 'Candidate: [0-9]'; then
        heif_plugins+=("$package")
    fi
done
install_missing "${heif_plugins[@]}"

# locale -a spells the name "ja_JP.utf8".
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
    echo "Generating the ja_JP.UTF-8 locale"
    if grep -q '^# *ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        "${as_root[@]}" sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'ja_JP.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${as_root[@]}" locale-gen >/dev/null
    # Ubuntu's locale-gen takes the locale's name instead.
    locale -a | grep -qix 'ja_JP\.utf-\?8' || "${as_root[@]}" locale-gen ja_JP.UTF-8 >/dev/null
fi
