#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the running program's accessible tree over AT-SPI, as Orca would (accessible_tree.py), with the
# program ($1) on Qt's xcb platform on an Xvfb of its own (run_on_xvfb.sh). A private session bus is
# started for it, which starts the AT-SPI bus on demand; both end with the check. Everything they keep
# goes into a scratch home, never into the caller's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/home/.config" \
    XDG_DATA_HOME="$scratch/home/.local/share" XDG_CACHE_HOME="$scratch/home/.cache"
mkdir -p "$HOME"
# Qt asks the bus whether a screen reader runs; this makes it publish the tree regardless.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# The AT-SPI bus is started first, away from the display, and its address handed to the check's client
# library: looking for the bus on the display means opening the display and closing it again, and an Xvfb
# started with -terminate ends when its last client goes. run_on_xvfb.sh takes the session bus away from
# what it runs; the one started here is handed on.
# shellcheck disable=SC2016
exec dbus-run-session -- sh -c '
    AT_SPI_BUS_ADDRESS=$(env -u DISPLAY -u WAYLAND_DISPLAY dbus-send --session --print-reply=literal \
        --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d " ")
    [ -n "$AT_SPI_BUS_ADDRESS" ] || { echo "FAIL: no AT-SPI bus started" >&2; exit 1; }
    exec "$1" env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" AT_SPI_BUS_ADDRESS="$AT_SPI_BUS_ADDRESS" \
        /usr/bin/python3 "$2" "$3"' \
    sh "$here/run_on_xvfb.sh" "$here/accessible_tree.py" "$program"
