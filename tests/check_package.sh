#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build in $1 into a scratch folder and packs it: checks the installed files, runs the desktop
# entry, AppStream and manual-page validators on them, builds the Debian package with cpack and checks its
# fields and contents, and runs lintian on it when lintian is installed.
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
app_id=io.github.tessly.tessly
release=$(sed -n 's/.*kApplicationVersion\[\] = "\([^"]*\)".*/\1/p' "$build/generated/app/Version.h")
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- cmake --install, with DESTDIR and the prefix honoured -------------------------------------------------
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
DESTDIR="$work/opt" cmake --install "$build" --prefix /opt/tessly >/dev/null
stage="$work/stage/usr"

expected=(
    bin/tessly
    "share/applications/$app_id.desktop"
    "share/metainfo/$app_id.metainfo.xml"
    share/man/man1/tessly.1
    share/doc/tessly/LICENSE
)
for size in 16 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
# The program opens the face detector's module from where it is installed.
module=$(cd "$stage" && find . -path '*/tessly/modules/tessly-faces.so' -print -quit)
[ -n "$module" ] || fail "cmake --install put no tessly/modules/tessly-faces.so under the prefix /usr"
[ -n "$(cd "$work/opt/opt/tessly" && find . -path '*/tessly/modules/tessly-faces.so' -print -quit)" ] ||
    fail "cmake --install put no tessly/modules/tessly-faces.so under the prefix /opt/tessly"
for file in "${expected[@]}"; do
    [ -f "$stage/$file" ] || fail "cmake --install put no $file under the prefix /usr"
    [ -f "$work/opt/opt/tessly/$file" ] || fail "cmake --install put no $file under the prefix /opt/tessly"
done
[ -x "$stage/bin/tessly" ] || fail "bin/tessly is not executable"
[ -z "$(find "$work/opt" -path "$work/opt/opt" -prune -o -type f -print)" ] ||
    fail "files installed outside the prefix /opt/tessly"

# No run path, in the build tree or installed: Tessly links only the system's libraries, and a run path sends
# the loader looking beside the program, or for an empty entry in the working directory, for each of them.
for program in "$build/tessly" "$stage/bin/tessly"; do
    runpath=$(readelf --dynamic "$program" | grep -E '\((RPATH|RUNPATH)\)' || true)
    [ -z "$runpath" ] || fail "$program carries a run path: $runpath"
done

# --- validators ----------------------------------------------------------------------------------------------
desktop="$stage/share/applications/$app_id.desktop"
said=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
[ -z "$said" ] || fail "desktop-file-validate said: $said"
grep -qx 'Exec=tessly' "$desktop" || fail "the desktop entry does not start tessly"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry does not name the icon $app_id"

metainfo="$stage/share/metainfo/$app_id.metainfo.xml"
said=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate failed: $said"
if grep -Eq '^[EWIP]: ' <<<"$said"; then
    fail "appstreamcli validate --pedantic reported: $said"
fi
grep -q "<release version=\"$release\"" "$metainfo" || fail "the AppStream data names no release $release"

manual="$stage/share/man/man1/tessly.1"
said=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null) ||
    fail "man could not format tessly.1"
[ -z "$said" ] || fail "man --warnings said: $said"

# --- the Debian package --------------------------------------------------------------------------------------
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
}
deb="$work/package/tessly_${release}_${arch}.deb"
if [ ! -f "$deb" ]; then
    fail "cpack wrote no $(basename "$deb"); it wrote: $(ls "$work/package")"
else
    field() { dpkg-deb --field "$deb" "$1"; }
    [ "$(field Package)" = tessly ] || fail "Package is '$(field Package)'"
    [ "$(field Version)" = "$release" ] || fail "Version is '$(field Version)'"
    [ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
    [ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
    [[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
    depends=$(field Depends)
    # One pattern for each thing Tessly needs at run time; the linked Qt libraries come from dpkg-shlibdeps,
    # the rest is loaded at run time and listed by hand. The face detector's module is built from dlib's
    # headers, with its model, and links only LAPACK of dlib's libraries.
    for needed in \
        'libqt6widgets6( \([^)]*\))?' \
        'libjpeg62-turbo|libjpeg-turbo8' \
        'libheif1' \
        'liblapack3( \([^)]*\))?( \| liblapack\.so\.3)?' \
        'qt6-qpa-plugins' \
        'qt6-image-formats-plugins' \
        'qt6-translations-l10n' \
        'fonts-ipafont-gothic \| fonts-japanese-gothic'; do
        grep -Eq "(^|, )($needed)(,|$)" <<<"$depends" || fail "Depends names no /$needed/: $depends"
    done

    contents=$(dpkg-deb --contents "$deb")
    for file in bin/tessly "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
        share/man/man1/tessly.1.gz share/doc/tessly/copyright share/doc/tessly/changelog.gz \
        "share/icons/hicolor/256x256/apps/$app_id.png" "share/icons/hicolor/24x24/apps/$app_id.png"; do
        grep -Eq " \./usr/$file\$" <<<"$contents" || fail "the package holds no /usr/$file"
    done
    grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/tessly$' <<<"$contents" ||
        fail "/usr/bin/tessly is not an executable owned by root"
    grep -Eq ' \./usr/lib/([a-z0-9_-]+/)?tessly/modules/tessly-faces\.so$' <<<"$contents" ||
        fail "the package holds no face detector module under /usr/lib"

    if command -v lintian >/dev/null; then
        # Errors, warnings and pedantic tags fail (the copyright file is in Debian's machine-readable form, which
        # the pedantic checks read); the informational tags are shown.
        lint=$(lintian --pedantic --display-info --fail-on error,warning,pedantic "$deb" 2>&1) || fail "lintian reported: $lint"
        grep -v 'running with root privileges' <<<"$lint" || true
    else
        echo "lintian is not installed: the package's lint is not checked"
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures packaging check(s) failed" >&2
    exit 1
fi
echo "PASS: installed, validated and packed $(basename "$deb")"
