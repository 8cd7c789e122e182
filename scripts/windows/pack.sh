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

step "Program folder"
rm -rf "$deploy"
mkdir -p "$deploy/translations"
cp "$app_build/tessly.exe" "$deploy/"
cp /usr/share/qt6/translations/qtbase_ja.qm "$deploy/translations/"
# Qt's paths relative to the program's own folder, so the translations beside it are found.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$deploy/qt.conf"

queue=("$deploy/tessly.exe")
for recipe in "${recipes[@]}"; do
    load_recipe "$recipe"
    for file in "${ships[@]}"; do
        [ -f "$prefix/$file" ] || { echo "pack.sh: the recipe $recipe built no $file" >&2; exit 1; }
        case $file in
            bin/*) target=$deploy/${file#bin/} ;;
            plugins/*) target=$deploy/${file#plugins/} ;;
            *) echo "pack.sh: the recipe $recipe ships $file, neither under bin/ nor under plugins/" >&2; exit 1 ;;
        esac
        mkdir -p "$(dirname "$target")"
        cp "$prefix/$file" "$target"
        queue+=("$target")
    done
    for file in "${licences[@]}"; do
        [ -f "$sources/$package/tree/$file" ] || { echo "pack.sh: $package has no $file" >&2; exit 1; }
        mkdir -p "$deploy/licences/$recipe"
        cp "$sources/$package/tree/$file" "$deploy/licences/$recipe/"
    done
done

# Every DLL that the program and the shipped DLLs import and that is not Windows' own, followed through
# the import tables.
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
                cp "$dir/$dll" "$deploy/"
                queue+=("$deploy/$dll")
                break
            fi
        done
    done
done
find "$deploy" -name '*.dll' -exec "$mingw-strip" --strip-unneeded {} +
"$mingw-strip" --strip-unneeded "$deploy/tessly.exe"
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
