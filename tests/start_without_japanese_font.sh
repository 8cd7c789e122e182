#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the program (the path in $1) where no font covers Japanese (ctest points FONTCONFIG_FILE at such a
# folder) and checks that it prints exactly one line on standard error, naming the font package, and is
# still running once it has.
set -euo pipefail

program=$1
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
# Qt warns on standard error when the runtime folder is missing; give it one.
export XDG_RUNTIME_DIR="$work/runtime"

"$program" 2>"$work/stderr" >/dev/null &
pid=$!

# The notice comes before the window is made; a slow machine may take a while to get there.
for _ in $(seq 1 300); do
    [ -s "$work/stderr" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
# Give it time to make and show the window after the notice.
sleep 1

if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && status=0 || status=$?
    echo "FAIL: the program ended (status $status) instead of starting; it said:" >&2
    cat "$work/stderr" >&2
    exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null || true

lines=$(wc -l <"$work/stderr")
if [ "$lines" -ne 1 ] || ! grep -q 'fonts-ipafont-gothic' "$work/stderr"; then
    echo "FAIL: expected one line naming fonts-ipafont-gothic on standard error, got $lines:" >&2
    cat "$work/stderr" >&2
    exit 1
fi
echo "PASS: $(cat "$work/stderr")"
