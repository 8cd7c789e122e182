# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What every recipe under scripts/windows/recipes/ leaves to one place: fetching its Debian source package,
# applying its patches, its stamp, its log, and the CMake and Meson steps its build block calls. Sourced
# by scripts/windows.sh after common.sh; pack.sh reads the recipes through load_recipe.
#
# A recipe sets:
#   version          the upstream version it is written for; Debian's newest revision of it is taken
#   package          Debian's source package
#   debian_exclude   patches of Debian's series that cannot apply to a MinGW build, each entry
#                    "NAME: why" (a Debian path, a Linux-only build change); every other patch of the
#                    series applies, in its order. Nothing is left out by its name's form.
#   depends          recipes whose output it builds on
#   prefix           where it installs: $deps_prefix (the default) or, for Qt's modules, $qt_prefix
#   ships            files under its prefix that go beside tessly.exe: bin/X into the program's folder,
#                    plugins/X/Y into X/ there (the DLLs they import follow by themselves)
#   licences         files of its source tree that go into the packages' licences/<recipe>/
#   spdx_licence     the licence of what it ships, as an SPDX expression, for the bill of materials
#   bundles          yes where its tree records the third-party code it bundles in qt_attribution.json
#                    files: the notices of what the build used then go into licences/<recipe>/3rdparty/
# and defines recipe_build, its build block, which runs with $src (the patched tree), $build (an empty
# folder) and $log.

recipe_dir=$root/scripts/windows/recipes
# In the order they are built; a recipe's depends name only recipes before it.
recipes=(qtbase qtimageformats libjpeg-turbo googletest libde265 dav1d libheif)
stamps=$out/stamps

load_recipe() {
    version= package=
    prefix=$deps_prefix debian_exclude=() depends=() ships=() licences=() spdx_licence= bundles=no
    unset -f recipe_build
    source "$recipe_dir/$1.sh"
    [ -n "$version" ] && [ -n "$package" ] && declare -F recipe_build >/dev/null ||
        { echo "windows: recipe $1 lacks its version, package or build block" >&2; exit 1; }
    [ ${#ships[@]} -eq 0 ] || [ -n "$spdx_licence" ] ||
        { echo "windows: recipe $1 ships files but gives no spdx_licence" >&2; exit 1; }
}

# Debian's versions of the package, newest first.
debian_versions() {
    local listed sorted=() candidate i
    listed=$(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
    for candidate in $listed; do
        i=${#sorted[@]}
        sorted+=("$candidate")
        while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[i - 1]}" lt "$candidate"; do
            sorted[i]=${sorted[i - 1]}
            sorted[i - 1]=$candidate
            i=$((i - 1))
        done
    done
    printf '%s\n' "${sorted[@]}"
}

# Downloads Debian's newest revision of the recipe's upstream version into sources/<package>/download and
# prints the name of its .dsc. Files already there are checked by apt against the index and kept. An
# archive that lists a revision and does not serve it (a mirror behind its index) gets the next one.
download_source() {
    local dir=$sources/$package/download debian upstream tried=()
    mkdir -p "$dir"
    for debian in $(debian_versions "$package"); do
        upstream=${debian#*:}
        upstream=${upstream%-*}
        [ "$upstream" = "$version" ] || continue
        if (cd "$dir" && apt-get source --download-only -qq "$package=$debian" >>"$log" 2>&1); then
            [ ${#tried[@]} -eq 0 ] || echo "  warning: Debian lists ${tried[*]} of $package but does not serve it; using $debian" >&2
            echo "${package}_${debian#*:}.dsc"
            return
        fi
        tried+=("$debian")
    done
    echo "windows: Debian serves no $package $version (it lists: $(debian_versions "$package" | tr '\n' ' '))." >&2
    echo "windows: the recipe $recipe wants updating to Debian's version." >&2
    exit 1
}

# Unpacks the upstream tarball named in the .dsc into sources/<package>/tree with Debian's whole series in
# its order, as dpkg-source applies it, but for the recipe's debian_exclude; then the project's own patches
# (scripts/windows/patches/<recipe>/). A patch that does not apply exactly stops the build.
unpack_source() {
    local dsc=$1 dir=$sources/$package
    local record="$dsc ${debian_exclude[*]} $(cat "$root/scripts/windows/patches/$recipe/"*.patch 2>/dev/null | sha256sum)"
    if [ -f "$dir/.unpacked" ] && [ -f "$dir/applied" ] && [ "$(cat "$dir/.unpacked")" = "$record" ]; then
        return
    fi
    rm -rf "$dir/tree" "$dir/debian" "$dir/.unpacked"
    local files orig debian_tar
    files=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$dir/download/$dsc")
    orig=$(grep -E '\.orig\.tar\.[a-z0-9]+$' <<<"$files")
    debian_tar=$(grep -E '\.debian\.tar\.[a-z0-9]+$' <<<"$files") ||
        recipe_fails "${dsc%.dsc}" "has no debian.tar (not a 3.0 (quilt) source); the recipe must say how to unpack it"
    mkdir -p "$dir/tree"
    tar -xf "$dir/download/$orig" -C "$dir/tree" --strip-components=1
    tar -xf "$dir/download/$debian_tar" -C "$dir"

    local series=$dir/debian/patches/series entry names=() options=() name option excluded i
    # What was applied, in order, for the bill of materials: its name and the patch file.
    : >"$dir/applied"
    if [ -f "$series" ]; then
        while read -r name option; do
            names+=("$name")
            options+=("$option")
        done < <(series_entries "$series")
    fi
    for entry in "${debian_exclude[@]}"; do
        [[ $entry == *:?* ]] ||
            recipe_fails "${dsc%.dsc}" "debian_exclude entry '$entry' gives no reason; write it as 'NAME: why'"
        [[ " ${names[*]} " == *" ${entry%%:*} "* ]] ||
            recipe_fails "${dsc%.dsc}" "debian_exclude names ${entry%%:*}, which Debian's series does not list; remove the entry"
    done
    for i in "${!names[@]}"; do
        name=${names[i]}
        excluded=$(excluded_because "$name")
        if [ -n "$excluded" ]; then
            echo "  Debian's $name left out: $excluded"
            continue
        fi
        echo "  Debian's $name"
        apply_patch "$dir/tree" "$dir/debian/patches/$name" "${options[i]}" "${dsc%.dsc}" "Debian's patch $name"
        printf 'debian/patches/%s\t%s\n' "$name" "$dir/debian/patches/$name" >>"$dir/applied"
    done
    local patch
    for patch in "$root/scripts/windows/patches/$recipe/"*.patch; do
        [ -f "$patch" ] || continue
        echo "  our $(basename "$patch")"
        apply_patch "$dir/tree" "$patch" "" "${dsc%.dsc}" "our patch $(basename "$patch")"
        printf 'tessly/patches/%s\t%s\n' "$(basename "$patch")" "$patch" >>"$dir/applied"
    done
    echo "$record" >"$dir/.unpacked"
}

# One line a patch of a quilt series: its name and its options. quilt's rules: a # starts a comment,
# blank lines are skipped.
series_entries() {
    sed -e 's/^#.*//' -e 's/[[:space:]]#.*//' -e '/^[[:space:]]*$/d' "$1"
}

# The reason debian_exclude gives for leaving the patch out, or nothing.
excluded_because() {
    local entry
    for entry in "${debian_exclude[@]}"; do
        if [ "${entry%%:*}" = "$1" ]; then
            entry=${entry#*:}
            echo "${entry# }"
            return
        fi
    done
}

# Applies one patch as dpkg-source does: -p1 unless the series says otherwise, no fuzz, and nothing of it
# unless all of it applies (a dry run first), so that no tree is built with rejects.
apply_patch() {
    local tree=$1 file=$2 options=$3 source=$4 what=$5 strip=-p1 option
    for option in $options; do
        case $option in
            -p[0-9]*) strip=$option ;;
            *) recipe_fails "$source" "$what has the option $option in the series, which this build does not know; apply it in the recipe's own patch instead" ;;
        esac
    done
    local flags=(-d "$tree" "$strip" --fuzz=0 --forward --batch --no-backup-if-mismatch)
    if ! patch "${flags[@]}" --dry-run <"$file" >>"$log" 2>&1; then
        recipe_fails "$source" "$what does not apply (without fuzz; see $log); take Debian's newer version in the recipe, or list the patch in its debian_exclude with the reason"
    fi
    patch "${flags[@]}" -s <"$file" >>"$log" 2>&1
}

# The one line that says which recipe stopped on what and what to do, and the stop.
recipe_fails() {
    echo "windows: recipe $recipe, Debian's ${1/_/ }: $2" >&2
    exit 1
}

# Everything a recipe's output is made from: a change to any of it builds the recipe again, and so every
# recipe that depends on it. (A change to the helpers here does not; remove build-windows/stamps then.)
stamp_of_recipe() {
    local dsc=$1 dependency
    {
        echo "$dsc"
        cat "$recipe_dir/$recipe.sh" "$toolchain" "$meson_cross"
        cat "$root/scripts/windows/patches/$recipe/"*.patch 2>/dev/null || true
        for dependency in "${depends[@]}"; do cat "$stamps/$dependency"; done
    } | sha256sum | cut -d' ' -f1
}

run_recipe() {
    recipe=$1
    load_recipe "$recipe"
    log=$logs/$recipe.log
    : >"$log"
    local dsc stamp
    dsc=$(download_source)
    unpack_source "$dsc"
    stamp=$(stamp_of_recipe "$dsc")
    if [ -f "$stamps/$recipe" ] && [ "$(cat "$stamps/$recipe")" = "$stamp" ]; then
        echo "$recipe ${dsc%.dsc} is built already"
        return
    fi
    echo "$recipe: building ${dsc%.dsc}"
    rm -f "$stamps/$recipe"
    src=$sources/$package/tree
    build=$out/build/$recipe
    rm -rf "$build"
    mkdir -p "$build" "$stamps"
    recipe_build
    # Which files of the tree went into the build, for the notices of the code it bundles (bill.py).
    mkdir -p "$out/sources-used"
    if [ -f "$build/build.ninja" ]; then
        logged "$log" /usr/bin/python3 "$root/scripts/windows/bill.py" sources "$build" "$src" "$out/sources-used/$recipe"
    fi
    # Only the installed files are kept.
    rm -rf "$build"
    echo "$stamp" >"$stamps/$recipe"
}

# Configures, builds and installs $src with CMake and Ninja, in release mode, with the arguments given
# (the toolchain file and the prefix among them).
cmake_build() {
    logged "$log" cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    logged "$log" cmake --build "$build" -j "$jobs"
    logged "$log" cmake --install "$build"
}

# The same with Meson, cross-compiled into the libraries' prefix.
meson_build() {
    logged "$log" meson setup "$build" "$src" --cross-file "$meson_cross" --buildtype release \
        --prefix "$deps_prefix" --libdir lib "$@"
    logged "$log" meson compile -C "$build" -j "$jobs"
    logged "$log" meson install -C "$build"
}

# pkg-config finds only the libraries built here, never the host's.
cross_pkg_config() {
    export PKG_CONFIG_LIBDIR=$deps_prefix/lib/pkgconfig PKG_CONFIG_PATH=
}
