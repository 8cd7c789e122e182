# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the Windows build's scripts: where everything lies under build-windows/, the home that every
# program they run is given there, and the small helpers they share.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=$root/build-windows
jobs=${TESSLY_JOBS:-$(nproc)}
build_bench=${TESSLY_WINDOWS_BENCH:-ON}

mingw=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
meson_cross=$root/scripts/windows/mingw-w64-x86_64.meson
sources=$out/sources
qt_prefix=$out/qt
qt_toolchain=$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake
deps_prefix=$out/deps
app_build=$out/tessly
logs=$out/logs
locales=$out/locales
wineprefix=$out/wine-prefix
mkdir -p "$out" "$sources" "$logs"

# Wine writes its menu entries, icons and file types into the home it is given, and fontconfig and Mesa
# their caches; so the builder's home is swapped for one under build-windows/ before anything runs. The
# script that swaps it is the one that checks it at the end (check_home); one started by it finds the
# swap made already.
build_home=$out/home
home_owner=no
real_home=
real_places=()
if [ "${HOME:-}" != "$build_home" ]; then
    home_owner=yes
    real_home=${HOME:-}
    if [ -n "$real_home" ]; then
        real_data=${XDG_DATA_HOME:-$real_home/.local/share}
        real_config=${XDG_CONFIG_HOME:-$real_home/.config}
        real_cache=${XDG_CACHE_HOME:-$real_home/.cache}
        real_places=("$real_home/.wine" "$real_data/applications" "$real_data/desktop-directories"
                     "$real_data/icons" "$real_data/mime" "$real_data/wine" "$real_config/menus"
                     "$real_config/mimeapps.list" "$real_config/fontconfig" "$real_config/wine"
                     "$real_cache/fontconfig" "$real_cache/mesa_shader_cache" "$real_cache/wine")
    fi
    home_stamp=$out/.home-stamp
    touch "$home_stamp"
    mkdir -p "$build_home/.config" "$build_home/.local/share" "$build_home/.local/state" "$build_home/.cache" \
        "$out/runtime"
    chmod 700 "$out/runtime"
    export HOME=$build_home XDG_CONFIG_HOME=$build_home/.config XDG_DATA_HOME=$build_home/.local/share \
        XDG_STATE_HOME=$build_home/.local/state XDG_CACHE_HOME=$build_home/.cache XDG_RUNTIME_DIR=$out/runtime
fi

# Only the places that Wine, fontconfig, Mesa and the menus write into: the rest of a home in use changes
# for reasons of its own while the build runs.
check_home() {
    [ "$home_owner" = yes ] || return 0
    local leaks=() place changed
    for place in "${real_places[@]}"; do
        [ -e "$place" ] || continue
        while IFS= read -r changed; do leaks+=("$changed"); done < <(find "$place" -newer "$home_stamp" -o -cnewer "$home_stamp")
    done
    if [ ${#leaks[@]} -gt 0 ]; then
        printf '  changed: %s\n' "${leaks[@]}"
        echo "windows: the build wrote into $real_home" >&2
        return 1
    fi
    echo "Nothing written where Wine, fontconfig, Mesa or the menus write in ${real_home:-the home}"
}

started=$SECONDS
step_started=$SECONDS
step() {
    echo
    echo "=== $* ($((SECONDS - started)) s so far)"
    step_started=$SECONDS
}
step_done() { echo "--- $1 took $((SECONDS - step_started)) s"; }

# Runs a command with its output in a log; on failure shows the log's end and stops the script.
logged() {
    local log=$1
    shift
    "$@" >>"$log" 2>&1 || { tail -n 40 "$log"; echo "windows: failed: $* (the whole log is $log)" >&2; exit 1; }
}

# The MinGW runtime DLLs (libstdc++, libgcc, winpthread) are the cross compiler's own.
mingw_runtime_dirs() {
    local gcc_dir
    gcc_dir=/usr/lib/gcc/$mingw/$("$mingw-g++-posix" -dumpversion)
    [ -d "$gcc_dir" ] || gcc_dir=$(dirname "$("$mingw-g++-posix" -print-file-name=libstdc++-6.dll)")
    printf '%s\n' "$gcc_dir" "/usr/$mingw/lib"
}

# The release as the Windows build's CMake made it (cmake/TesslyVersion.cmake).
release_of_build() {
    sed -n 's/.*kApplicationVersion\[\] = "\([^"]*\)".*/\1/p' "$app_build/generated/app/Version.h"
}
