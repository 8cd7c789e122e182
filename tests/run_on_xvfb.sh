#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a program (the path in $1, its arguments after it) on Qt's xcb platform, on an X server of its own:
# an Xvfb that picks a free display itself (-displayfd), so that tests running side by side never share
# one, and that is stopped however the program ends. (It also ends by itself, -terminate, once its last
# client has gone.) XVFB_SCREEN sets the screen's size in pixels (1280x1024 unless given), so that a window
# scaled to 200 % still fits on it.
set -euo pipefail

work=$(mktemp -d)
xvfb=
program=
cleanup() {
    for pid in $program $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# Only local clients: the server listens on no network port.
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024}x24" -nolisten tcp -terminate 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
# Xvfb writes the display's number, then a newline, once it takes clients.
written() { [ -s "$work/display" ] && [ -z "$(tail -c 1 "$work/display")" ]; }
for _ in $(seq 1 300); do
    written && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "FAIL: Xvfb ended before it took clients:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
if ! written; then
    echo "FAIL: Xvfb named no display within 30 seconds" >&2
    exit 1
fi

export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# No session bus: nothing of a desktop runs on this display, and without an address libdbus would look for
# a bus on the display and try to start one there (autolaunch).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
# In the background, so that a signal to this script is taken at once and ends the program too.
"$@" &
program=$!
wait "$program" && status=0 || status=$?
program=
exit "$status"
