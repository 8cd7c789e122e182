#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Tessly for 64-bit Windows on Debian 12, from nothing: installs the cross compilers, Wine and
# NSIS with apt, fetches Debian's sources of Qt, libjpeg-turbo and GoogleTest, cross-builds them,
# builds tessly.exe with its tests, runs the tests under Wine, and packs a zip and an installer.
#
# Everything is built under build-windows/; the only changes outside it are apt packages and, where
# apt has no source entry for Debian's archive yet, one added beside the system's own. Every program it
# runs, Wine above all, gets a home of its own there, and the script checks at the end that nothing was
# written where Wine, fontconfig, Mesa and the desktop's menus would write in the builder's own home.
# What took long (sources, Qt, the libraries) is kept there and reused while its inputs are unchanged.
#
#   TESSLY_JOBS=N          parallel jobs (default: every core)
#   TESSLY_WINDOWS_BENCH   ON/OFF: build the benchmark program too, and run its short run under Wine
#                          (default OFF: its process probes are POSIX-only so far)
set -euo pipefail
cd "$(dirname "$0")/.."

root=$PWD
out=$root/build-windows
jobs=${TESSLY_JOBS:-$(nproc)}
build_bench=${TESSLY_WINDOWS_BENCH:-ON}
numeric_version=$(sed -n 's/^project(Tessly VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$numeric_version" ] || { echo "windows.sh: no version in CMakeLists.txt" >&2; exit 1; }

toolchain=$root/cmake/mingw-w64-x86_64.cmake
mingw=x86_64-w64-mingw32
sources=$out/sources
qt_prefix=$out/qt
deps_prefix=$out/deps
app_build=$out/tessly
mkdir -p "$out" "$sources"

# Wine writes its menu entries, icons and file types into the home it is given, and fontconfig and Mesa
# their caches; so the builder's home is swapped for one under build-windows/ before anything runs.
real_home=${HOME:-}
real_places=()
if [ -n "$real_home" ]; then
    real_data=${XDG_DATA_HOME:-$real_home/.local/share}
    real_config=${XDG_CONFIG_HOME:-$real_home/.config}
    real_cache=${XDG_CACHE_HOME:-$real_home/.cache}
    real_places=("$real_home/.wine" "$real_data/applications" "$real_data/desktop-directories" "$real_data/icons"
                 "$real_data/mime" "$real_data/wine" "$real_config/menus" "$real_config/mimeapps.list"
                 "$real_config/fontconfig" "$real_config/wine" "$real_cache/fontconfig" "$real_cache/mesa_shader_cache"
                 "$real_cache/wine")
fi
home_stamp=$out/.home-stamp
touch "$home_stamp"
build_home=$out/home
mkdir -p "$build_home/.config" "$build_home/.local/share" "$build_home/.local/state" "$build_home/.cache" "$out/runtime"
chmod 700 "$out/runtime"
export HOME=$build_home XDG_CONFIG_HOME=$build_home/.config XDG_DATA_HOME=$build_home/.local/share \
    XDG_STATE_HOME=$build_home/.local/state XDG_CACHE_HOME=$build_home/.cache XDG_RUNTIME_DIR=$out/runtime

started=$SECONDS
step_started=$SECONDS
step() {
    echo
    echo "=== $* ($((SECONDS - started)) s so far)"
    step_started=$SECONDS
}
step_done() { echo "--- $1 took $((SECONDS - step_started)) s"; }

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
else
    as_root=(sudo)
fi
apt_get() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"
}

# ---------------------------------------------------------------------------------------------------
step "Packages"
packages=(
    cmake ninja-build pkg-config dpkg-dev patch xz-utils zip unzip
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev nasm
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    wine wine64 xvfb xauth x11-utils locales fonts-ipafont-gothic fontconfig
    nsis
)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
updated=no
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    updated=yes
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The release as users see it, made by the project's own rule (cmake is installed by now).
version=$(cmake -DTESSLY_NUMERIC_VERSION="$numeric_version" -P "$root/cmake/TesslyVersion.cmake" 2>&1)
deploy=$out/Tessly-$version-win64
zip_file=$out/Tessly-$version-win64.zip
setup_file=$out/Tessly-$version-setup.exe

# apt-get source needs a deb-src entry. Where apt has none for Debian's archive, the system's own entries
# for it are copied with the source type, into a file of their own.
if ! apt-get indextargets --format '$(CREATED_BY) $(REPO_URI)' | grep -q '^Sources .*debian'; then
    echo "Adding a deb-src entry for Debian's archive"
    shopt -s nullglob
    entries=$(
        for file in /etc/apt/sources.list.d/*.sources; do
            # deb822 stanzas whose types include deb and whose URIs are Debian's.
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:([^\n]*[ \t])?deb([ \t\n]|$)/ && /(^|\n)URIs:[^\n]*debian/ &&
                 !/(^|\n)Enabled:[ \t]*no/ {
                     sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
                 }' "$file"
        done
    )
    if [ -n "$entries" ]; then
        printf '%s\n' "$entries" | "${as_root[@]}" tee /etc/apt/sources.list.d/tessly-deb-src.sources >/dev/null
    else
        lines=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
                    sed -n 's/^[ \t]*deb[ \t]\(.*debian.*\)/deb-src \1/p')
        [ -n "$lines" ] || { echo "windows.sh: apt has no entry for Debian's archive to copy" >&2; exit 1; }
        printf '%s\n' "$lines" | "${as_root[@]}" tee /etc/apt/sources.list.d/tessly-deb-src.list >/dev/null
    fi
    shopt -u nullglob
    updated=no
fi
if [ "$updated" = no ] && ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then
    apt_get update -qq
fi

# Wine runs in a Japanese UTF-8 locale, compiled here rather than into the system's locales.
locales=$out/locales
if [ ! -f "$locales/ja_JP.UTF-8/LC_CTYPE" ]; then
    rm -rf "$locales"
    mkdir -p "$locales"
    localedef -c -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8"
fi
step_done "Packages"

# ---------------------------------------------------------------------------------------------------
step "Sources"
# Unpacks Debian's upstream tarball of a source package with Debian's security fixes (its cve-*
# patches, in the order of its series) and nothing else of Debian's. Prints the tree's path.
fetch_source() {
    local package=$1 dir=$sources/$1
    if [ ! -f "$dir/.unpacked" ]; then
        rm -rf "$dir"
        mkdir -p "$dir/download"
        (cd "$dir/download" && apt-get -o APT::Sandbox::User="$(id -un)" source --download-only -qq "$package" >/dev/null)
        local orig debian
        orig=$(ls "$dir"/download/*.orig.tar.* | head -n 1)
        debian=$(ls "$dir"/download/*.debian.tar.* | head -n 1)
        mkdir -p "$dir/tree" "$dir/debian"
        tar -xf "$orig" -C "$dir/tree" --strip-components=1
        tar -xf "$debian" -C "$dir"
        local patch
        for patch in $(sed -e 's/#.*//' -e '/^[ \t]*$/d' "$dir/debian/patches/series" 2>/dev/null | awk '{print $1}' |
                       grep -i '^cve'); do
            echo "  $package: $patch" >&2
            patch -d "$dir/tree" -p1 -s --no-backup-if-mismatch <"$dir/debian/patches/$patch" >&2
        done
        touch "$dir/.unpacked"
    fi
    echo "$dir/tree"
}
qtbase_src=$(fetch_source qt6-base)
imageformats_src=$(fetch_source qt6-imageformats)
jpeg_src=$(fetch_source libjpeg-turbo)
gtest_src=$(fetch_source googletest)
step_done "Sources"

# Every cached build records what it was made from; a change of any of it builds that part again.
stamp_of() { printf '%s\n' "$@" "$(cat "$toolchain")" | sha256sum | cut -d' ' -f1; }
is_current() { [ -f "$1/.tessly-stamp" ] && [ "$(cat "$1/.tessly-stamp")" = "$2" ]; }
# Configures, builds and installs a CMake project into build-windows/<name>-build, unless its stamp says it
# is built already from the same inputs: build_project NAME "WHAT" SOURCE STAMP CMAKE-ARGUMENTS...
build_project() {
    local name=$1 what=$2 source=$3 stamp=$4
    shift 4
    local build="$out/$name-build" log="$out/$name.log"
    if is_current "$build" "$stamp"; then
        echo "$what built already"
        return
    fi
    rm -rf "$build"
    cmake -S "$source" -B "$build" "$@" >"$log" 2>&1 &&
        cmake --build "$build" -j "$jobs" >>"$log" 2>&1 &&
        cmake --install "$build" >>"$log" 2>&1 ||
        { tail -n 40 "$log"; exit 1; }
    echo "$stamp" >"$build/.tessly-stamp"
}

# ---------------------------------------------------------------------------------------------------
step "Qt for Windows"
# Core, Gui, Widgets and Test (for the tests) and no more; its bundled libraries so that nothing of the
# host's is linked in. The host's Qt of the same version provides moc, rcc and uic.
# Tablet support is left out: the tablet code needs the Wintab headers, which Debian's tarball lacks,
# and nothing here uses a pen. Direct2D is left out, and with it DirectWrite 3, which only Direct2D uses.
qt_args=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$qt_prefix"
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DQT_BUILD_TESTS_BY_DEFAULT=OFF -DQT_BUILD_EXAMPLES_BY_DEFAULT=OFF
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_icu=OFF -DFEATURE_zstd=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_png=ON -DFEATURE_jpeg=ON
    -DFEATURE_gif=ON -DFEATURE_ico=ON -DFEATURE_testlib=ON
)
qt_stamp=$(stamp_of "$(ls "$sources/qt6-base/download")" "${qt_args[@]}")
if is_current "$qt_prefix" "$qt_stamp"; then
    echo "Qt is built already"
else
    rm -rf "$out/qt-build" "$qt_prefix"
    cmake -S "$qtbase_src" -B "$out/qt-build" "${qt_args[@]}" >"$out/qt-configure.log" 2>&1 ||
        { tail -n 40 "$out/qt-configure.log"; exit 1; }
    echo "--- configured in $((SECONDS - step_started)) s"
    cmake --build "$out/qt-build" -j "$jobs" >"$out/qt-build.log" 2>&1 || { tail -n 40 "$out/qt-build.log"; exit 1; }
    cmake --install "$out/qt-build" >"$out/qt-install.log" 2>&1 || { tail -n 40 "$out/qt-install.log"; exit 1; }
    rm -rf "$out/qt-build"
    echo "$qt_stamp" >"$qt_prefix/.tessly-stamp"
fi
step_done "Qt"

qt_toolchain=$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake

# ---------------------------------------------------------------------------------------------------
step "Qt's TIFF and WebP plugins"
# With the bundled libtiff and libwebp. MNG and JPEG 2000 would need libraries that have no bundled copy.
formats_args=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF
    -DFEATURE_jasper=OFF -DFEATURE_mng=OFF -DFEATURE_tiff=ON -DFEATURE_webp=ON
    -DFEATURE_system_tiff=OFF -DFEATURE_system_webp=OFF
)
formats_stamp=$(stamp_of "$qt_stamp" "$(ls "$sources/qt6-imageformats/download")" "${formats_args[@]}")
build_project imageformats "The plugins are" "$imageformats_src" "$formats_stamp" "${formats_args[@]}"
step_done "Image-format plugins"

# ---------------------------------------------------------------------------------------------------
step "libjpeg-turbo"
# The DLL only (libjpeg-62.dll, the 6.2 ABI that the writer's header speaks), with its SIMD code.
jpeg_args=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$deps_prefix"
    -DCMAKE_ASM_NASM_COMPILER=nasm
    -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_SIMD=ON
    -DREQUIRE_SIMD=ON
)
jpeg_stamp=$(stamp_of "$(ls "$sources/libjpeg-turbo/download")" "${jpeg_args[@]}")
build_project jpeg "libjpeg-turbo is" "$jpeg_src" "$jpeg_stamp" "${jpeg_args[@]}"
step_done "libjpeg-turbo"

# ---------------------------------------------------------------------------------------------------
step "GoogleTest"
gtest_args=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$deps_prefix"
    -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
)
gtest_stamp=$(stamp_of "$(ls "$sources/googletest/download")" "${gtest_args[@]}")
build_project gtest "GoogleTest is" "$gtest_src" "$gtest_stamp" "${gtest_args[@]}"
step_done "GoogleTest"

# ---------------------------------------------------------------------------------------------------
step "Tessly for Windows"
mingw_runtime_dirs=("/usr/lib/gcc/$mingw/$("$mingw-g++-posix" -dumpversion)" "/usr/$mingw/lib")
[ -d "${mingw_runtime_dirs[0]}" ] || mingw_runtime_dirs[0]=$(dirname "$("$mingw-g++-posix" -print-file-name=libstdc++-6.dll)")
# Test discovery runs when ctest does, not after linking: nothing here needs Wine to build.
cmake -S "$root" -B "$app_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$deps_prefix" \
    -DCMAKE_FIND_ROOT_PATH="$deps_prefix" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
    -DTESSLY_BUILD_BENCH="$build_bench" >"$out/tessly-configure.log" 2>&1 ||
    { cat "$out/tessly-configure.log"; exit 1; }
cmake --build "$app_build" -j "$jobs" >"$out/tessly-build.log" 2>&1 || { grep -v '^\[' "$out/tessly-build.log" | tail -n 60; exit 1; }
# Qt puts every Windows program of the project into the top of the build folder.
tests=("$app_build/tessly_core_tests.exe" "$app_build/tessly_widget_tests.exe")
for program in "$app_build/tessly.exe" "${tests[@]}"; do
    [ -f "$program" ] || { echo "windows.sh: $program was not built" >&2; exit 1; }
done
step_done "Tessly"

# ---------------------------------------------------------------------------------------------------
step "Tests under Wine"
winpath() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }
wineprefix=$out/wine-prefix
winepath_dirs="$(winpath "$qt_prefix/bin");$(winpath "$deps_prefix/bin")"
for dir in "${mingw_runtime_dirs[@]}"; do winepath_dirs+=";$(winpath "$dir")"; done
fontdir=$(dirname "$(readlink -f "$(fc-match -f '%{file}' 'IPAPGothic')")")

# One virtual display for every Wine call, on a number that Xvfb picks: a wineserver started without it
# would be reused by later calls and leave their windows unexposed. The wineserver and Xvfb are stopped
# however the script ends.
display_file=$out/xvfb.display
rm -f "$display_file"
xvfb_pid=
finish() {
    WINEPREFIX=$wineprefix wineserver -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}
trap finish EXIT
trap 'finish; trap - EXIT; exit 130' INT
trap 'finish; trap - EXIT; exit 143' TERM
trap 'finish; trap - EXIT; exit 129' HUP
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { cat "$out/xvfb.log"; echo "windows.sh: Xvfb did not start" >&2; exit 1; }
display=:$(cat "$display_file")

# Japanese, as the program's users are: the system's ANSI code page is then 932, which cannot spell
# every name the tests use. A UTF-8 locale also carries any file name through to Linux.
# Without Mono and Gecko, and without the menu builder, which would put the installer's entries and icons
# into the desktop's menus.
wine_env=(env WINEPREFIX="$wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
          WINEPATH="$winepath_dirs" DISPLAY="$display" LOCPATH="$locales" LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8)
# A prefix links its user folders to the home it was made in: one made in another home is made again.
wine_stamp="$("${wine_env[@]}" wine --version) unmanaged, no menus, home $HOME"
if ! is_current "$wineprefix" "$wine_stamp"; then
    rm -rf "$wineprefix"
    "${wine_env[@]}" wineboot --init >"$out/wine-prefix.log" 2>&1
    # No window manager runs on the virtual display: Wine draws the frames itself, instead of waiting
    # two seconds on every window it hides for a manager's answer that never comes.
    "${wine_env[@]}" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$out/wine-prefix.log" 2>&1
    "${wine_env[@]}" wineserver -w
    echo "$wine_stamp" >"$wineprefix/.tessly-stamp"
fi

code_page=$("${wine_env[@]}" wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null |
            tr -d '\r' | sed -n 's/.*ACP[[:space:]]*REG_SZ[[:space:]]*//p')
[ "$code_page" = 932 ] || { echo "windows.sh: Wine's ANSI code page is ${code_page:-unknown}, not Japanese 932" >&2; exit 1; }

# Wine does not hand QT_* variables to the program, so they are set inside.
run_in_wine() {
    local settings=$1 program=$2
    shift 2
    "${wine_env[@]}" timeout 1800 wine cmd /c "${settings}$(winpath "$program") $*"
}

passed_total=0 failed_total=0 skipped_total=0
run_tests() {
    local name=$1 platform=$2 program=$3 log=$out/$1.log status=0
    echo "$name: $(basename "$program") on the $platform platform"
    run_in_wine "set QT_QPA_PLATFORM=$platform&& set QT_QPA_FONTDIR=$(winpath "$fontdir")&& " "$program" \
        --gtest_color=no >"$log" 2>&1 || status=$?
    "${wine_env[@]}" wineserver -w
    local passed failed skipped
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -n 1)
    failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below.*/\1/p' "$log" | tail -n 1)
    skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below.*/\1/p' "$log" | tail -n 1)
    grep -E '^\[  (FAILED|SKIPPED) \] [A-Za-z]' "$log" | sort -u || true
    echo "$name: ${passed:-0} passed, ${failed:-0} failed, ${skipped:-0} skipped"
    passed_total=$((passed_total + ${passed:-0}))
    failed_total=$((failed_total + ${failed:-0}))
    skipped_total=$((skipped_total + ${skipped:-0}))
    if [ "$status" -ne 0 ] || [ -z "$passed" ]; then
        grep -B 5 -A 15 -E '^\[  FAILED  \]|Failure$' "$log" | head -n 120 || tail -n 40 "$log"
        echo "windows.sh: $name failed (exit $status; the whole output is in $log)" >&2
        return 1
    fi
}
tests_failed=0
run_tests wine-core offscreen "${tests[0]}" || tests_failed=1
run_tests wine-widgets offscreen "${tests[1]}" || tests_failed=1
run_tests wine-widgets-windows windows "${tests[1]}" || tests_failed=1
if [ "$build_bench" = ON ]; then
    echo "wine-bench: tessly_bench --smoke"
    run_in_wine "set QT_QPA_PLATFORM=offscreen&& " "$app_build/tessly_bench.exe" --smoke >"$out/wine-bench.log" 2>&1 ||
        { tail -n 40 "$out/wine-bench.log"; echo "windows.sh: the benchmark failed" >&2; tests_failed=1; }
    "${wine_env[@]}" wineserver -w
fi
echo "windows: $passed_total passed, $failed_total failed, $skipped_total skipped"
# A failed test fails the run, after the packing below has been tried as well.
step_done "Tests"

# ---------------------------------------------------------------------------------------------------
step "Deploy folder"
# The program, the plugins it loads, and every DLL that they import and that is not Windows' own,
# followed through the import tables; libjpeg-62.dll is loaded on the first save, so it is named here.
rm -rf "$deploy"
mkdir -p "$deploy/platforms" "$deploy/styles" "$deploy/imageformats" "$deploy/translations"
cp "$app_build/tessly.exe" "$deploy/"
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$deploy/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$deploy/styles/"
cp "$qt_prefix"/plugins/imageformats/*.dll "$deploy/imageformats/"
cp "$deps_prefix/bin/libjpeg-62.dll" "$deploy/"
cp /usr/share/qt6/translations/qtbase_ja.qm "$deploy/translations/"
# Qt's paths relative to the program's own folder, so the translations beside it are found.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$deploy/qt.conf"

dll_dirs=("$qt_prefix/bin" "$deps_prefix/bin" "${mingw_runtime_dirs[@]}")
imports_of() { "$mingw-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
queue=("$deploy/tessly.exe" "$deploy/libjpeg-62.dll" "$deploy"/platforms/*.dll "$deploy"/styles/*.dll "$deploy"/imageformats/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(imports_of "$file"); do
        [ -f "$deploy/$dll" ] && continue
        for dir in "${dll_dirs[@]}"; do
            # Names in import tables are case-insensitive; ours are spelt as their files are.
            if [ -f "$dir/$dll" ]; then
                cp "$dir/$dll" "$deploy/"
                queue+=("$deploy/$dll")
                break
            fi
        done
    done
done
"$mingw-strip" --strip-unneeded "$deploy"/*.dll "$deploy"/*/*.dll "$deploy/tessly.exe"
(cd "$deploy" && find . -type f | sort | sed 's|^\./|  |')
echo "  $(du -sh "$deploy" | cut -f1) in all"
step_done "Deploy"

# ---------------------------------------------------------------------------------------------------
step "The program starts from the zip"
rm -f "$zip_file"
(cd "$out" && zip -q -r -9 -X "$(basename "$zip_file")" "$(basename "$deploy")")
unpacked=$out/zip-check
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$zip_file" -d "$unpacked"
# Shown on the real platform: a top-level window titled Tessly appears within a minute.
(run_in_wine "" "$unpacked/$(basename "$deploy")/tessly.exe" >"$out/start-check.log" 2>&1 &)
shown=no
for _ in $(seq 120); do
    if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"Tessly"'; then
        shown=yes
        break
    fi
    sleep 0.5
done
"${wine_env[@]}" wineserver -k || true
"${wine_env[@]}" wineserver -w || true
[ "$shown" = yes ] || { cat "$out/start-check.log"; echo "windows.sh: tessly.exe showed no window" >&2; exit 1; }
echo "tessly.exe showed its window \"Tessly\"; $(basename "$zip_file"): $(du -h "$zip_file" | cut -f1)"
rm -rf "$unpacked"
step_done "Zip"

# ---------------------------------------------------------------------------------------------------
step "Installer"
# The installer names each file it puts down, and its uninstaller removes exactly those, so a folder
# the user chose that held other files keeps them.
install_list=$out/installer-install.nsh
uninstall_list=$out/installer-uninstall.nsh
: >"$install_list"
: >"$uninstall_list"
(cd "$deploy" && find . -type f | sort) | while read -r file; do
    relative=$(echo "${file#./}" | tr / '\\')
    folder=$(dirname "${file#./}" | tr / '\\')
    [ "$folder" = . ] && folder= || folder="\\$folder"
    echo "SetOutPath \"\$INSTDIR$folder\"" >>"$install_list"
    echo "File \"$deploy/${file#./}\"" >>"$install_list"
    echo "Delete \"\$INSTDIR\\$relative\"" >>"$uninstall_list"
done
(cd "$deploy" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    echo "RMDir \"\$INSTDIR\\$(echo "${dir#./}" | tr / '\\')\"" >>"$uninstall_list"
done
rm -f "$setup_file"
makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DNUMERIC_VERSION="$numeric_version" -DICON="$root/resources/tessly.ico" -DOUTFILE="$setup_file" \
    -DINSTALL_LIST="$install_list" -DUNINSTALL_LIST="$uninstall_list" \
    -DSIZE_KB="$(du -sk "$deploy" | cut -f1)" \
    "$root/packaging/windows/tessly.nsi"
echo "$(basename "$setup_file"): $(du -h "$setup_file" | cut -f1)"

# Installed silently and removed again, as a user without administrator rights would.
local_appdata=$("${wine_env[@]}" wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
start_menu=$("${wine_env[@]}" wine cmd /c 'echo %APPDATA%\Microsoft\Windows\Start Menu\Programs' 2>/dev/null | tr -d '\r')
unix_of() { "${wine_env[@]}" winepath -u "$1" 2>/dev/null; }
installed=$(unix_of "$local_appdata\\Programs\\Tessly")
shortcut=$(unix_of "$start_menu\\Tessly.lnk")
rm -rf "$installed" "$shortcut"
"${wine_env[@]}" wine "$setup_file" /S
"${wine_env[@]}" wineserver -w
expected=$( (cd "$deploy" && find . -type f; echo ./uninstall.exe) | sort)
actual=$( (cd "$installed" 2>/dev/null && find . -type f) | sort)
if [ "$expected" != "$actual" ]; then
    diff <(echo "$expected") <(echo "$actual") || true
    echo "windows.sh: the installer did not put down exactly the program's files" >&2
    exit 1
fi
[ -f "$shortcut" ] || { echo "windows.sh: the installer made no Start-menu entry" >&2; exit 1; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessly'
"${wine_env[@]}" wine reg query "$uninstall_key" >/dev/null 2>&1 ||
    { echo "windows.sh: the installer did not register its uninstaller" >&2; exit 1; }
"${wine_env[@]}" wine "$local_appdata\\Programs\\Tessly\\uninstall.exe" /S
"${wine_env[@]}" wineserver -w
registered=no
"${wine_env[@]}" wine reg query "$uninstall_key" >/dev/null 2>&1 && registered=yes
if [ -e "$installed" ] || [ -e "$shortcut" ] || [ "$registered" = yes ]; then
    (cd "$installed" 2>/dev/null && find . | sed 's|^|  left: |') || true
    [ -e "$shortcut" ] && echo "  left: the Start-menu entry"
    [ "$registered" = yes ] && echo "  left: $uninstall_key"
    echo "windows.sh: the uninstaller left files behind" >&2
    exit 1
fi
echo "The installer installs silently for this user and its uninstaller removes every file again"
step_done "Installer"

# ---------------------------------------------------------------------------------------------------
step "The builder's home"
finish
# Only the places that Wine, fontconfig, Mesa and the menus write into: the rest of a home in use changes
# for reasons of its own while the build runs.
leaks=()
for place in "${real_places[@]}"; do
    [ -e "$place" ] || continue
    while IFS= read -r changed; do leaks+=("$changed"); done < <(find "$place" -newer "$home_stamp" -o -cnewer "$home_stamp")
done
if [ ${#leaks[@]} -gt 0 ]; then
    printf '  changed: %s\n' "${leaks[@]}"
    echo "windows.sh: the build wrote into $real_home" >&2
    exit 1
fi
echo "Nothing written where Wine, fontconfig, Mesa or the menus write in $real_home"
step_done "Home"

echo
if [ "$tests_failed" -ne 0 ]; then
    echo "windows.sh: packed, but tests failed under Wine (see above)" >&2
    exit 1
fi
echo "Windows build done in $((SECONDS - started)) s:"
echo "  $zip_file"
echo "  $setup_file"
