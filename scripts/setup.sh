#!/usr/bin/env bash
# Installs, from Debian's or Ubuntu's packages, whatever Tessly needs to build, run and test that is not
# there yet: the compiler and build tools, Qt 6 with its image-format plugins and Japanese translations,
# GoogleTest, the JPEG library and its command-line tools, and Japanese Gothic fonts.
# With --bench, also what the benchmark's full run compares against: ImageMagick (djpeg and cjpeg come
# with the JPEG tools above). Its short run needs neither.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-qpa-plugins qt6-image-formats-plugins qt6-translations-l10n libgl-dev
    libgtest-dev
    libjpeg-dev libjpeg-turbo-progs
    fonts-ipafont-gothic fonts-noto-cjk
)
if [ "${1:-}" = "--bench" ]; then
    packages+=(imagemagick)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
else
    as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
