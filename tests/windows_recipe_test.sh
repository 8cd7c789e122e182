#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows build's recipe machinery (scripts/windows/recipe.sh) on a tiny source package of its own: an
# orig tarball and a debian/ whose series mixes the names Debian's maintainers use, with a -p0 line,
# comments and blank lines. Every listed patch must apply in its order, the recipe's exclusion must not,
# and a patch that does not apply exactly must stop the unpacking with one line. No Wine, no network.
set -euo pipefail
machinery=$(cd "$(dirname "$0")/.." && pwd)/scripts/windows/recipe.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# An upstream tree of one file, each patch adding a line after the last: a patch applies only on top of the
# one before it, so the order is in the file's lines.
lines=(base cve-2020 ghsa build cve-2021)
write_tree() { # folder, how many lines
    mkdir -p "$1"
    printf '%s\n' "one" "two" "three" "${lines[@]:0:$2}" >"$1/notes.txt"
}
# A patch from the tree with $2 lines to the one with $3, with -p1 or -p0 names.
make_patch() { # file, from, to, strip
    local from=$work/from to=$work/to
    rm -rf "$from" "$to"
    write_tree "$from" "$2"
    write_tree "$to" "$3"
    if [ "$4" = -p0 ]; then
        (cd "$work" && diff -u --label notes.txt --label notes.txt from/notes.txt to/notes.txt >"$1" || true)
    else
        (cd "$work" && diff -u --label a/notes.txt --label b/notes.txt from/notes.txt to/notes.txt >"$1" || true)
    fi
}

# Builds the source package tiny_1.0-1 with the given series, and a root with the recipe that excludes
# what $2 says; the patches are made by the caller into $work/patches.
make_package() { # series text, exclusion entry (or empty)
    local root=$work/root download=$work/out/sources/tiny/download
    rm -rf "$work/out" "$root" "$work/pkg"
    mkdir -p "$root/scripts/windows/recipes" "$download" "$work/pkg/tiny-1.0" "$work/pkg/debian/patches"
    write_tree "$work/pkg/tiny-1.0" 1
    tar -cJf "$download/tiny_1.0.orig.tar.xz" -C "$work/pkg" tiny-1.0
    cp "$work/patches/"* "$work/pkg/debian/patches/"
    printf '%s' "$1" >"$work/pkg/debian/patches/series"
    tar -cJf "$download/tiny_1.0-1.debian.tar.xz" -C "$work/pkg" debian
    {
        echo "Format: 3.0 (quilt)"
        echo "Source: tiny"
        echo "Checksums-Sha256:"
        for file in tiny_1.0.orig.tar.xz tiny_1.0-1.debian.tar.xz; do
            echo " $(sha256sum "$download/$file" | cut -d' ' -f1) $(stat -c %s "$download/$file") $file"
        done
    } >"$download/tiny_1.0-1.dsc"
    {
        echo "version=1.0"
        echo "package=tiny"
        [ -z "$2" ] || echo "debian_exclude=(\"$2\")"
        echo "recipe_build() { :; }"
    } >"$root/scripts/windows/recipes/tiny.sh"
}

# Unpacks tiny as scripts/windows.sh would, in a shell of its own; its standard error goes to $work/stderr.
unpack() {
    (
        root=$work/root out=$work/out
        sources=$out/sources logs=$out/logs deps_prefix=$out/deps
        mkdir -p "$logs"
        # shellcheck source=../scripts/windows/recipe.sh
        source "$machinery"
        recipe=tiny
        log=$logs/tiny.log
        load_recipe tiny
        unpack_source tiny_1.0-1.dsc
    ) >"$work/stdout" 2>"$work/stderr"
}

# 1. The whole series, names of every kind, in its order; the exclusion left out, with its reason said.
rm -rf "$work/patches" && mkdir -p "$work/patches"
make_patch "$work/patches/CVE-2020-0001.patch" 1 2 -p1
make_patch "$work/patches/GHSA-abcd-efgh.patch" 2 3 -p1
make_patch "$work/patches/0001-build-fix.patch" 3 4 -p0
echo "this patch is for a Debian path" >"$work/patches/debian-paths.patch"
make_patch "$work/patches/CVE-2021-0002.diff" 4 5 -p1
make_package "# security fixes first
CVE-2020-0001.patch
GHSA-abcd-efgh.patch

0001-build-fix.patch -p0
debian-paths.patch
CVE-2021-0002.diff   # written on top of the GHSA fix
" "debian-paths.patch: the file it changes lies where only Debian's build puts it"
if unpack; then
    tree=$work/out/sources/tiny/tree
    expected=$(printf '%s\n' one two three "${lines[@]}")
    [ "$(cat "$tree/notes.txt")" = "$expected" ] ||
        fail "the series did not apply in its order: $(tr '\n' ' ' <"$tree/notes.txt")"
    grep -q "debian-paths.patch left out: the file it changes lies where only Debian's build puts it" "$work/stdout" ||
        fail "the excluded patch was not said to be left out with its reason: $(cat "$work/stdout")"
    [ "$(grep -c "^  Debian's .*patch$\|^  Debian's .*diff$" "$work/stdout")" -eq 4 ] ||
        fail "not every applied patch was listed: $(cat "$work/stdout")"
    [ -z "$(find "$tree" -name '*.rej' -o -name '*.orig')" ] || fail "the tree holds rejects or backups"
else
    fail "a series that applies stopped: $(cat "$work/stderr")"
fi

# 2. A patch that does not apply, one that applies only with fuzz, an exclusion the series no longer lists
# and one without a reason: each stops with one line that names the recipe, the revision and what to do.
stops_with_one_line() { # what, pattern the line must hold
    if unpack; then
        fail "$1 did not stop the build"
        return
    fi
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "$1 stopped with other than one line: $(cat "$work/stderr")"
    grep -q "^windows: recipe tiny, Debian's tiny 1.0-1: .*$2" "$work/stderr" ||
        fail "$1 stopped with: $(cat "$work/stderr")"
}

rm -rf "$work/patches" && mkdir -p "$work/patches"
make_patch "$work/patches/CVE-2020-0001.patch" 1 2 -p1
make_patch "$work/patches/GHSA-abcd-efgh.patch" 1 3 -p1 # made on the plain tree, not on top of the first
make_package "CVE-2020-0001.patch
GHSA-abcd-efgh.patch
" ""
stops_with_one_line "a patch that does not apply" "Debian's patch GHSA-abcd-efgh.patch does not apply.*debian_exclude"
[ -z "$(find "$work/out/sources/tiny/tree" -name '*.rej')" ] || fail "a patch that does not apply left rejects"

# A hunk whose first line of context differs from the tree applies with fuzz 1 only.
rm -rf "$work/patches" && mkdir -p "$work/patches"
make_patch "$work/patches/fuzzy.patch" 1 2 -p1
sed -i 's/^ two$/ zwei/' "$work/patches/fuzzy.patch"
make_package "fuzzy.patch
" ""
stops_with_one_line "a patch that needs fuzz" "Debian's patch fuzzy.patch does not apply"

rm -rf "$work/patches" && mkdir -p "$work/patches"
make_patch "$work/patches/CVE-2020-0001.patch" 1 2 -p1
make_package "CVE-2020-0001.patch
" "gone.patch: a patch of an older revision"
stops_with_one_line "an exclusion of a patch the series does not list" "debian_exclude names gone.patch"

make_package "CVE-2020-0001.patch
" "CVE-2020-0001.patch"
stops_with_one_line "an exclusion without a reason" "gives no reason"

if [ "$failures" -gt 0 ]; then
    echo "windows_recipe_test: $failures failures" >&2
    exit 1
fi
echo "windows_recipe_test: the series applies whole and in order; every fault stops with one line"
