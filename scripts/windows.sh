#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Tessly for 64-bit Windows on Debian 12, from nothing: installs the cross compilers, Wine and NSIS
# with apt, fetches Debian's sources of every dependency and cross-builds them by their recipes
# (scripts/windows/recipes/), builds tessly.exe with its tests, packs a zip and an installer
# (scripts/windows/pack.sh) and checks all of it under Wine (scripts/windows/verify.sh).
#
# Everything lands under build-windows/; nothing outside it changes but apt's installed packages. The
# sources come through a private apt configuration there, checked against Debian's signed indexes. Every
# program it runs, Wine above all, gets a home of its own there, and the script checks at the end that
# nothing was written where Wine, fontconfig, Mesa and the desktop's menus would write in the builder's
# own home. What took long (sources, Qt, the libraries) is kept and reused while its inputs are unchanged.
#
#   TESSLY_JOBS=N          parallel jobs (default: every core)
#   TESSLY_WINDOWS_BENCH   ON/OFF: build the benchmark program too, and run its short run under Wine
#                          (default ON)
set -euo pipefail
# shellcheck source=windows/common.sh
source "$(dirname "$0")/windows/common.sh"
cd "$root"

step "Packages"
if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
apt_get() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }
packages=(
    cmake ninja-build meson pkg-config dpkg-dev patch xz-utils zip unzip g++
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev nasm
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    wine wine64 xvfb xauth x11-utils locales fonts-ipafont-gothic fontconfig
    nsis
    # The bill of materials' check: the schema validator.
    python3-jsonschema
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine runs in a Japanese UTF-8 locale, compiled here rather than into the system's locales.
if [ ! -f "$locales/ja_JP.UTF-8/LC_CTYPE" ]; then
    rm -rf "$locales"
    mkdir -p "$locales"
    localedef -c -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8"
fi
step_done "Packages"

step "Debian's source indexes"
# apt-get source with a configuration of its own under build-windows/apt: the system's entries for
# Debian's archive with the source type, its own lists and cache. apt checks the indexes against the
# archive's keys (the entries' Signed-By) and every downloaded file against the indexes' checksums.
apt_dir=$out/apt
export APT_CONFIG=$apt_dir/apt.conf
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/preferences.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
shopt -s nullglob
{
    for file in /etc/apt/sources.list.d/*.sources; do
        # deb822 stanzas whose types include deb and whose URIs are Debian's.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:([^\n]*[ \t])?deb([ \t\n]|$)/ && /(^|\n)URIs:[^\n]*debian/ && !/(^|\n)Enabled:[ \t]*no/ {
                 sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
             }' "$file"
    done
} >"$apt_dir/sources.list.d/debian.sources"
cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    sed -n 's/^[ \t]*deb[ \t]\(.*debian.*\)/deb-src \1/p' >"$apt_dir/sources.list.d/debian.list" || true
shopt -u nullglob
[ -s "$apt_dir/sources.list.d/debian.sources" ] || [ -s "$apt_dir/sources.list.d/debian.list" ] ||
    { echo "windows.sh: apt has no entry for Debian's archive to take the sources from" >&2; exit 1; }
cat >"$APT_CONFIG" <<EOF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::Etc::Preferences "$apt_dir/preferences";
Dir::Etc::PreferencesParts "$apt_dir/preferences.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
APT::Sandbox::User "$(id -un)";
EOF
# Fresh indexes once a day: the security archive's fixes arrive through them.
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mtime -1 -print -quit)" ]; then
    logged "$logs/apt-update.log" apt-get update
fi
step_done "Indexes"

# shellcheck source=windows/recipe.sh
source "$root/scripts/windows/recipe.sh"
for recipe in "${recipes[@]}"; do
    step "$recipe"
    run_recipe "$recipe"
    step_done "$recipe"
done

step "Tessly for Windows"
# Test discovery runs when ctest does, not after linking: nothing here needs Wine to build.
rm -f "$logs/tessly.log"
# The face detector's module embeds dlib's detector as dlib serializes it. The program that writes it is built
# for this machine from the same patched dlib source as the module's, with the few of dlib's sources it needs.
dlib_tree=$sources/dlib/tree
face_model=$out/face-model
mkdir -p "$face_model"
logged "$logs/tessly.log" g++ -std=c++17 -O1 -DDLIB_NO_GUI_SUPPORT -DDLIB_DISABLE_ASSERTS -I"$dlib_tree" \
    "$root/src/processing/FaceModelMain.cpp" "$dlib_tree/dlib/base64/base64_kernel_1.cpp" \
    "$dlib_tree/dlib/entropy_decoder/entropy_decoder_kernel_2.cpp" -pthread -o "$face_model/tessly_face_model"
logged "$logs/tessly.log" "$face_model/tessly_face_model" "$face_model/frontal_face_detector.dat"
logged "$logs/tessly.log" cmake -S "$root" -B "$app_build" -G Ninja \
    -DTESSLY_FACE_MODEL_DATA="$face_model/frontal_face_detector.dat" \
    -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$deps_prefix" \
    -DCMAKE_FIND_ROOT_PATH="$deps_prefix" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
    -DTESSLY_BUILD_BENCH="$build_bench"
logged "$logs/tessly.log" cmake --build "$app_build" -j "$jobs"
# The DLLs that the program opens by their full path beside itself (libheif) must lie beside the test
# programs too, as they lie beside tessly.exe in the packages.
for recipe in "${recipes[@]}"; do
    load_recipe "$recipe"
    for file in "${ships[@]}"; do
        case $file in bin/*) cp "$prefix/$file" "$app_build/" ;; esac
    done
done
step_done "Tessly"

"$root/scripts/windows/pack.sh"
verified=0
"$root/scripts/windows/verify.sh" || verified=$?

step "The builder's home"
check_home
step_done "Home"

[ "$verified" -eq 0 ] || { echo "windows.sh: packed, but the checks under Wine failed (see above)" >&2; exit 1; }
echo
echo "Windows build done in $((SECONDS - started)) s"
