#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows packages' bill of materials (scripts/windows/bill.py) on a program folder of its own: the bill
# it writes must validate and pass its check, and the check must fail on a DLL the bill does not name, on a
# file the bill names that the zip lacks, on a file changed after the bill, and on a component without a
# licence text. No MinGW, no Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bill=$here/scripts/windows/bill.py
schema=$here/scripts/windows/spdx-2.3.schema.json
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A source package as apt leaves it, one patch applied, and a tree whose build used one bundled library.
src=$work/sources/tiny
mkdir -p "$src/tree/src/3rdparty/zlib" "$src/tree/src/3rdparty/unused" "$src/debian/patches"
echo "orig" >"$work/tiny_1.0.orig.tar.xz"
echo "debian" >"$work/tiny_1.0-1.debian.tar.xz"
{
    echo "Format: 3.0 (quilt)"
    echo "Checksums-Sha256:"
    for file in tiny_1.0.orig.tar.xz tiny_1.0-1.debian.tar.xz; do
        echo " $(sha256sum "$work/$file" | cut -d' ' -f1) $(stat -c %s "$work/$file") $file"
    done
} >"$src/tiny_1.0-1.dsc"
echo "--- a fix" >"$src/debian/patches/CVE-1.patch"
printf 'debian/patches/CVE-1.patch\t%s\n' "$src/debian/patches/CVE-1.patch" >"$src/applied"
echo '{"Id": "zlib", "Name": "zlib", "LicenseId": "Zlib", "LicenseFile": "LICENSE", "Copyright": "1995 J. Gailly"}' \
    >"$src/tree/src/3rdparty/zlib/qt_attribution.json"
echo "the zlib licence" >"$src/tree/src/3rdparty/zlib/LICENSE"
echo '[{"Id": "unused", "Name": "Unused", "LicenseId": "MIT", "LicenseFile": "LICENSE"}]' \
    >"$src/tree/src/3rdparty/unused/qt_attribution.json"
echo "src/3rdparty/zlib/inflate.c" >"$work/sources-used"

deploy=$work/Tiny-1.0-win64
mkdir -p "$deploy/licences/tessly" "$deploy/licences/tiny" "$deploy/plugins"
echo "program" >"$deploy/tessly.exe"
echo "library" >"$deploy/tiny.dll"
echo "plugin" >"$deploy/plugins/tinyplugin.dll"
echo "MIT" >"$deploy/licences/tessly/LICENSE"
echo "LGPL" >"$deploy/licences/tiny/COPYING"
tab=$'\t'
cat >"$work/manifest" <<EOF
ours${tab}tessly${tab}Tessly${tab}1.0${tab}MIT
file${tab}tessly${tab}tessly.exe
licence${tab}tessly${tab}licences/tessly/LICENSE
recipe${tab}tiny${tab}tiny${tab}$src/tiny_1.0-1.dsc${tab}1.0${tab}LGPL-3.0-or-later${tab}$src/applied${tab}$src/tree${tab}$work/sources-used
file${tab}tiny${tab}tiny.dll
file${tab}tiny${tab}plugins/tinyplugin.dll
licence${tab}tiny${tab}licences/tiny/COPYING
EOF

pack() { (cd "$work" && rm -f tiny.zip && zip -q -r tiny.zip "$(basename "$deploy")"); }
check() { /usr/bin/python3 "$bill" check "$work/tiny.zip" "$schema" >"$work/out" 2>&1; }

/usr/bin/python3 "$bill" make "$work/manifest" "$deploy" || fail "the bill was not made"
pack
check || fail "a complete folder failed its check: $(cat "$work/out")"
/usr/bin/python3 - "$deploy/sbom.spdx.json" "$work" <<'EOF' || fail "the bill does not say what it must"
import json, sys, hashlib
bill = json.load(open(sys.argv[1]))
names = {p["name"]: p for p in bill["packages"]}
tiny = names["tiny"]
assert tiny["versionInfo"] == "1.0" and tiny["licenseDeclared"] == "LGPL-3.0-or-later", tiny
assert "tiny 1.0-1" in tiny["sourceInfo"], tiny
assert any("pkg:deb/debian/tiny@1.0-1" in r["referenceLocator"] for r in tiny["externalRefs"]), tiny
orig = names["tiny_1.0.orig.tar.xz"]["checksums"][0]["checksumValue"]
assert orig == hashlib.sha256(open(sys.argv[2] + "/tiny_1.0.orig.tar.xz", "rb").read()).hexdigest()
assert "zlib" in names and "Unused" not in names, sorted(names)
patches = [f for f in bill["files"] if f["fileName"] == "./debian/patches/CVE-1.patch"]
assert len(patches) == 1, bill["files"]
EOF
grep -q "1995 J. Gailly" "$deploy/licences/tiny/3rdparty/zlib.txt" ||
    fail "the bundled library's notice lacks its copyright"

# Each fault the check is for, one at a time, on a fresh copy of the good folder.
cp -a "$deploy" "$work/good"
restore() { rm -rf "$deploy" && cp -a "$work/good" "$deploy"; }
expect_fault() { # what, the line the check must print
    pack
    if check; then
        fail "the check passed $1"
    elif ! grep -q "$2" "$work/out"; then
        fail "the check failed $1 without saying so: $(cat "$work/out")"
    fi
    restore
}
echo "extra" >"$deploy/extra.dll"
expect_fault "a DLL the bill does not name" "extra.dll in the zip has no entry in the bill"
rm "$deploy/plugins/tinyplugin.dll"
expect_fault "a file the bill names that the zip lacks" "names plugins/tinyplugin.dll, which the zip does not hold"
echo "changed" >"$deploy/tiny.dll"
expect_fault "a DLL changed after the bill" "tiny.dll in the zip is not the file the bill names"
grep -v 'licences/tiny/COPYING' "$work/manifest" >"$work/manifest-nolicence"
/usr/bin/python3 "$bill" make "$work/manifest-nolicence" "$deploy"
expect_fault "a component without a licence text" "the component tiny has no licence text"
sed -i 's/"SPDX-2.3"/"SPDX-2.2"/' "$deploy/sbom.spdx.json"
expect_fault "a bill that is not SPDX 2.3" "SPDX-2.3"

if [ "$failures" -gt 0 ]; then
    echo "windows_bill_test: $failures failures" >&2
    exit 1
fi
echo "windows_bill_test: the bill validates, and each fault fails its check"
