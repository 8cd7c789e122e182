#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the program (the path in $1) with no display to show its window on: none named, and one named that
# no server answers. Each time it must end with status 1 and one line on standard error that says which, in
# Japanese where the user's language is Japanese.
set -euo pipefail

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

# A display number that nothing listens on, on the file system or in Linux's abstract socket names.
free_display() {
    local number
    for number in $(seq 917 999); do
        if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ] &&
            ! grep -q "/tmp/.X11-unix/X$number\$" /proc/net/unix 2>/dev/null; then
            echo ":$number"
            return
        fi
    done
    echo "no free display number" >&2
    exit 1
}
silent=$(free_display)

failures=0
# check LOCALE-VARIABLES DISPLAY EXPECTED: the locale settings as VAR=value words, the display ("" for none).
check() {
    local locale=$1 display=$2 expected=$3 status=0
    local -a settings=(-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE
                       XDG_RUNTIME_DIR="$work/runtime")
    # shellcheck disable=SC2206
    settings+=($locale)
    [ -n "$display" ] && settings+=(DISPLAY="$display")
    env "${settings[@]}" timeout 60 "$program" >/dev/null 2>"$work/stderr" || status=$?
    local lines
    lines=$(wc -l <"$work/stderr")
    if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -qF -- "$expected" "$work/stderr"; then
        echo "FAIL: $locale, display '${display:-none}': status $status, $lines lines, wanted one with '$expected':" >&2
        cat "$work/stderr" >&2
        failures=$((failures + 1))
        return
    fi
    echo "PASS: $locale, display '${display:-none}': $(cat "$work/stderr")"
}

check "LC_ALL=C.UTF-8" "" "neither DISPLAY nor WAYLAND_DISPLAY is set"
check "LANG=ja_JP.UTF-8" "" "ウィンドウを表示する画面がありません"
check "LANG=ja_JP.UTF-8 LANGUAGE=en" "" "neither DISPLAY nor WAYLAND_DISPLAY is set"
check "LC_ALL=C.UTF-8" "$silent" "cannot connect to the display $silent"
check "LC_ALL=ja_JP.UTF-8" "$silent" "画面 $silent に接続できません"
[ "$failures" -eq 0 ]
