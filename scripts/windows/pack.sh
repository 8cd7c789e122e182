#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs the built tessly.exe: the program folder with what every recipe ships and the licence texts its
# recipe names, its zip, and the installer. Run by scripts/windows.sh after the build.
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
# shellcheck source=recipe.sh
source "$root/scripts/windows/recipe.sh"

release=$(release_of_build)
[ -n "$release" ] || { echo "pack.sh: no built Tessly under $app_build" >&2; exit 1; }
deploy=$out/Tessly-$release-win64
zip_file=$out/Tessly-$release-win64.zip
setup_file=$out/Tessly-$release-setup.exe
mapfile -t runtime_dirs < <(mingw_runtime_dirs)
# The bill asks apt for the checksums of Debian's sources through windows.sh's own configuration.
export APT_CONFIG=$out/apt/apt.conf

step "Program folder"
rm -rf "$deploy"
mkdir -p "$deploy/translations"
cp "$app_build/tessly.exe" "$deploy/"
# The picture decoder that tessly.exe starts, from beside itself, for every file it opens.
cp "$app_build/tessly-decode.exe" "$deploy/"
cp /usr/share/qt6/translations/qtbase_ja.qm "$deploy/translations/"
# Qt's paths relative to the program's own folder, so the translations beside it are found.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$deploy/qt.conf"

# The bill of materials' manifest (bill.py): every component, the files it puts into the folder and their
# licence texts.
manifest=$out/bill-manifest.tsv
manifest_add() { local IFS=$'\t'; echo "$*" >>"$manifest"; }
mkdir -p "$deploy/licences/tessly"
cp "$root/LICENSE" "$deploy/licences/tessly/"

# The components that come as Debian's own binary packages: the MinGW runtime DLLs and Qt's translation.
# Each needs its licence as an SPDX expression and the texts that go with it.
declare -A debian_licence=(
    [gcc-mingw-w64-x86-64-posix-runtime]='GPL-3.0-or-later WITH GCC-exception-3.1'
    [mingw-w64-x86-64-dev]='MIT AND BSD-3-Clause'
    [qt6-translations-l10n]='GPL-3.0-only WITH Qt-GPL-exception-1.0'
)
declare -A debian_texts=(
    [gcc-mingw-w64-x86-64-posix-runtime]='/usr/share/common-licenses/GPL-3 /usr/share/doc/gcc-mingw-w64-base/copyright'
    [mingw-w64-x86-64-dev]='/usr/share/doc/mingw-w64-x86-64-dev/copyright'
    [qt6-translations-l10n]='/usr/share/doc/qt6-translations-l10n/copyright /usr/share/common-licenses/GPL-3'
)
declare -A debian_listed=()
debian_component() { # the installed file it ships, its place in the folder
    local binary text
    binary=$(dpkg -S "$(readlink -f "$1")" 2>/dev/null | cut -d: -f1) || binary=
    [ -n "$binary" ] || binary=$(dpkg -S "$1" 2>/dev/null | cut -d: -f1) || binary=
    [ -n "$binary" ] && [ -n "${debian_licence[$binary]:-}" ] ||
        { echo "pack.sh: $1 (of Debian's ${binary:-unknown} package) has no licence in pack.sh's table" >&2; exit 1; }
    if [ -z "${debian_listed[$binary]:-}" ]; then
        debian_listed[$binary]=yes
        manifest_add debian "$binary" "$binary" "${debian_licence[$binary]}"
        mkdir -p "$deploy/licences/$binary"
        for text in ${debian_texts[$binary]}; do
            cp "$text" "$deploy/licences/$binary/$(basename "$(dirname "$text")")-$(basename "$text")"
            manifest_add licence "$binary" "licences/$binary/$(basename "$(dirname "$text")")-$(basename "$text")"
        done
    fi
    manifest_add file "$binary" "$2"
}
: >"$manifest"
manifest_add ours tessly Tessly "$release" MIT
manifest_add file tessly tessly.exe
manifest_add file tessly tessly-decode.exe
manifest_add file tessly qt.conf
manifest_add licence tessly licences/tessly/LICENSE
debian_component /usr/share/qt6/translations/qtbase_ja.qm translations/qtbase_ja.qm

# The face detector's module, which the program opens beside itself on the first search; it is built with the
# dlib recipe's static library and headers.
cp "$app_build/tessly-faces.dll" "$deploy/"
manifest_add file tessly tessly-faces.dll
queue=("$deploy/tessly.exe" "$deploy/tessly-faces.dll" "$deploy/tessly-decode.exe")
for recipe in "${recipes[@]}"; do
    load_recipe "$recipe"
    # A library compiled into our own files (dlib) ships no file of its own, but its licence and its entry.
    [ ${#ships[@]} -gt 0 ] || [ ${#licences[@]} -gt 0 ] || continue
    read -r dsc _ <"$sources/$package/.unpacked"
    sources_used=-
    [ "$bundles" != yes ] || sources_used=$out/sources-used/$recipe
    [ -f "$sources_used" ] || [ "$sources_used" = - ] ||
        { echo "pack.sh: no record of what $recipe's build used; remove $stamps/$recipe and build again" >&2; exit 1; }
    manifest_add recipe "$recipe" "$package" "$sources/$package/download/$dsc" "${version%+dfsg}" "$spdx_licence" \
        "$sources/$package/applied" "$sources/$package/tree" "$sources_used"
    for file in "${ships[@]}"; do
        [ -f "$prefix/$file" ] || { echo "pack.sh: the recipe $recipe built no $file" >&2; exit 1; }
        case $file in
            bin/*) target=${file#bin/} ;;
            plugins/*) target=${file#plugins/} ;;
            *) echo "pack.sh: the recipe $recipe ships $file, neither under bin/ nor under plugins/" >&2; exit 1 ;;
        esac
        mkdir -p "$(dirname "$deploy/$target")"
        cp "$prefix/$file" "$deploy/$target"
        queue+=("$deploy/$target")
        manifest_add file "$recipe" "$target"
    done
    for file in "${licences[@]}"; do
        [ -f "$sources/$package/tree/$file" ] || { echo "pack.sh: $package has no $file" >&2; exit 1; }
        mkdir -p "$deploy/licences/$recipe"
        cp "$sources/$package/tree/$file" "$deploy/licences/$recipe/"
        manifest_add licence "$recipe" "licences/$recipe/$(basename "$file")"
    done
done

# Every DLL that the program and the shipped DLLs import and that is not Windows' own, followed through
# the import tables. Qt's own are qtbase's; a library's must be in its recipe's ships, so that the bill
# knows whose it is; the MinGW runtime's are Debian's packages.
dll_dirs=("$qt_prefix/bin" "$deps_prefix/bin" "${runtime_dirs[@]}")
imports_of() { "$mingw-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(imports_of "$file"); do
        [ -f "$deploy/$dll" ] && continue
        for dir in "${dll_dirs[@]}"; do
            # Names in import tables are case-insensitive; ours are spelt as their files are.
            if [ -f "$dir/$dll" ]; then
                case $dir in
                    "$qt_prefix/bin") manifest_add file qtbase "$dll" ;;
                    "$deps_prefix/bin")
                        echo "pack.sh: $(basename "$file") imports $dll, which no recipe ships: add bin/$dll to its recipe's ships" >&2
                        exit 1 ;;
                    *) debian_component "$dir/$dll" "$dll" ;;
                esac
                cp "$dir/$dll" "$deploy/"
                queue+=("$deploy/$dll")
                break
            fi
        done
    done
done
find "$deploy" -name '*.dll' -exec "$mingw-strip" --strip-unneeded {} +
"$mingw-strip" --strip-unneeded "$deploy/tessly.exe"
# The bill is written last: it holds the digests of the stripped files.
/usr/bin/python3 "$root/scripts/windows/bill.py" make "$manifest" "$deploy"
(cd "$deploy" && find . -type f | sort | sed 's|^\./|  |')
echo "  $(du -sh "$deploy" | cut -f1) in all"
step_done "Program folder"

step "Zip"
rm -f "$zip_file"
(cd "$out" && zip -q -r -9 -X "$(basename "$zip_file")" "$(basename "$deploy")")
echo "$(basename "$zip_file"): $(du -h "$zip_file" | cut -f1)"
step_done "Zip"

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
# The version texts come from the Windows build's CMake, as the program's own record does.
makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION_NSH="$app_build/generated/version.nsh" -DICON="$root/resources/tessly.ico" -DOUTFILE="$setup_file" \
    -DINSTALL_LIST="$install_list" -DUNINSTALL_LIST="$uninstall_list" \
    -DSIZE_KB="$(du -sk "$deploy" | cut -f1)" \
    "$root/packaging/windows/tessly.nsi"
echo "$(basename "$setup_file"): $(du -h "$setup_file" | cut -f1)"
step_done "Installer"
