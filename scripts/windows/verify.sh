#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Windows build under Wine: the core and widget tests (offscreen, and the widget tests once more on
# the real Windows platform on a virtual display), the benchmark's short run, the version records of the
# program and of the installer against CMake's version, the program started from the zip, and the
# installer installing silently and its uninstaller removing every file again. Run by scripts/windows.sh
# after pack.sh; it can also be run on its own once those have run. Fails if any check fails, after trying
# all of them.
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

release=$(release_of_build)
[ -n "$release" ] || { echo "verify.sh: no built Tessly under $app_build" >&2; exit 1; }
deploy=$out/Tessly-$release-win64
zip_file=$out/Tessly-$release-win64.zip
setup_file=$out/Tessly-$release-setup.exe
for file in "$zip_file" "$setup_file"; do
    [ -f "$file" ] || { echo "verify.sh: no $file (pack.sh makes it)" >&2; exit 1; }
done
mapfile -t runtime_dirs < <(mingw_runtime_dirs)

step "Bill of materials"
# Every DLL and program in the zip has its entry, every entry its file and every component its licence text.
/usr/bin/python3 "$root/scripts/windows/bill.py" check "$zip_file" "$root/scripts/windows/spdx-2.3.schema.json"
step_done "Bill"

step "Wine"
winpath() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }
winepath_dirs="$(winpath "$qt_prefix/bin");$(winpath "$deps_prefix/bin")"
for dir in "${runtime_dirs[@]}"; do winepath_dirs+=";$(winpath "$dir")"; done
fontdir=$(dirname "$(readlink -f "$(fc-match -f '%{file}' 'IPAPGothic')")")

# One virtual display for every Wine call, on a number that Xvfb picks: a wineserver started without it
# would be reused by later calls and leave their windows unexposed. The wineserver and Xvfb are stopped
# however the script ends.
display_file=$out/xvfb.display
rm -f "$display_file"
xvfb_pid=
finish() {
    WINEPREFIX=$wineprefix wineserver -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}
trap finish EXIT
trap 'finish; trap - EXIT; exit 130' INT
trap 'finish; trap - EXIT; exit 143' TERM
trap 'finish; trap - EXIT; exit 129' HUP
# Large enough for the window at 200 %.
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$display_file" >"$logs/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { cat "$logs/xvfb.log"; echo "verify.sh: Xvfb did not start" >&2; exit 1; }
display=:$(cat "$display_file")

# Japanese, as the program's users are: the system's ANSI code page is then 932, which cannot spell
# every name the tests use. A UTF-8 locale also carries any file name through to Linux.
# Without Mono and Gecko, and without the menu builder, which would put the installer's entries and icons
# into the desktop's menus.
wine_env=(env WINEPREFIX="$wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
          WINEPATH="$winepath_dirs" DISPLAY="$display" LOCPATH="$locales" LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8)
# A prefix links its user folders to the home it was made in: one made in another home is made again.
wine_stamp="$("${wine_env[@]}" wine --version) unmanaged, no menus, home $HOME"
if [ ! -f "$wineprefix/.tessly-stamp" ] || [ "$(cat "$wineprefix/.tessly-stamp")" != "$wine_stamp" ]; then
    rm -rf "$wineprefix"
    "${wine_env[@]}" wineboot --init >"$logs/wine-prefix.log" 2>&1
    # No window manager runs on the virtual display: Wine draws the frames itself, instead of waiting
    # two seconds on every window it hides for a manager's answer that never comes.
    "${wine_env[@]}" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$logs/wine-prefix.log" 2>&1
    "${wine_env[@]}" wineserver -w
    echo "$wine_stamp" >"$wineprefix/.tessly-stamp"
fi

code_page=$("${wine_env[@]}" wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null |
            tr -d '\r' | sed -n 's/.*ACP[[:space:]]*REG_SZ[[:space:]]*//p')
[ "$code_page" = 932 ] || { echo "verify.sh: Wine's ANSI code page is ${code_page:-unknown}, not Japanese 932" >&2; exit 1; }
step_done "Wine"

# Wine does not hand QT_* variables to the program, so they are set inside.
run_in_wine() {
    local settings=$1 program=$2
    shift 2
    "${wine_env[@]}" timeout 1800 wine cmd /c "${settings}$(winpath "$program") $*"
}

passed_total=0 failed_total=0 skipped_total=0
failures=0
# Runs a GoogleTest program under Wine and adds up what it reports: run_tests NAME PLATFORM PROGRAM [ARGS...]
run_tests() {
    local name=$1 platform=$2 program=$3 log=$logs/$1.log status=0
    shift 3
    echo "$name: $(basename "$program") on the $platform platform"
    run_in_wine "${test_settings:-}set QT_QPA_PLATFORM=$platform&& set QT_QPA_FONTDIR=$(winpath "$fontdir")&& " "$program" \
        --gtest_color=no "$@" >"$log" 2>&1 || status=$?
    "${wine_env[@]}" wineserver -w
    local passed failed skipped
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -n 1)
    failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below.*/\1/p' "$log" | tail -n 1)
    skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below.*/\1/p' "$log" | tail -n 1)
    grep -E '^\[  (FAILED|SKIPPED) \] [A-Za-z]' "$log" | sort -u || true
    echo "$name: ${passed:-0} passed, ${failed:-0} failed, ${skipped:-0} skipped"
    passed_total=$((passed_total + ${passed:-0}))
    failed_total=$((failed_total + ${failed:-0}))
    skipped_total=$((skipped_total + ${skipped:-0}))
    if [ "$status" -ne 0 ] || [ -z "$passed" ]; then
        grep -B 5 -A 15 -E '^\[  FAILED  \]|Failure$' "$log" | head -n 120 || tail -n 40 "$log"
        echo "verify.sh: $name failed (exit $status; the whole output is in $log)" >&2
        failures=$((failures + 1))
    fi
}

# The prefix's DPI (Windows' display scale), which a program reads as it starts: 96 (100 %) unless a check
# asks for another, whatever a run before left there.
set_dpi() {
    "${wine_env[@]}" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
        >>"$logs/wine-prefix.log" 2>&1
    "${wine_env[@]}" wineserver -w
}

step "Tests under Wine"
set_dpi 96
tests=("$app_build/tessly_core_tests.exe" "$app_build/tessly_widget_tests.exe")
run_tests wine-core offscreen "${tests[0]}"
run_tests wine-widgets offscreen "${tests[1]}"
run_tests wine-widgets-windows windows "${tests[1]}"
# The window on a scaled screen, as Windows' display settings at 125, 150 and 200 % give it; 96 (100 %)
# again afterwards.
for dpi in 120 144 192; do
    set_dpi "$dpi"
    test_settings="set TESSLY_TEST_SCALE=$(awk "BEGIN { print $dpi / 96 }")&& " \
        run_tests "wine-scale-$dpi" windows "${tests[1]}" --gtest_filter='ScaledScreen.*'
done
set_dpi 96
if [ "$build_bench" = ON ]; then
    echo "wine-bench: tessly_bench --smoke"
    if ! run_in_wine "set QT_QPA_PLATFORM=offscreen&& " "$app_build/tessly_bench.exe" --smoke >"$logs/wine-bench.log" 2>&1; then
        tail -n 40 "$logs/wine-bench.log"
        echo "verify.sh: the benchmark failed" >&2
        failures=$((failures + 1))
    fi
    "${wine_env[@]}" wineserver -w
fi
# The HEIF tests skip where libheif cannot be opened; the Windows build ships it, so here that is a fault.
if grep -l 'libheif is not installed' "$logs"/wine-core.log "$logs"/wine-widgets*.log; then
    echo "verify.sh: the tests above found no libheif.dll beside them" >&2
    failures=$((failures + 1))
fi
step_done "Tests"

step "Version records"
# What Explorer shows for the packed program and for the installer, against the version CMake made.
run_tests wine-version offscreen "$app_build/tessly_version_record_test.exe" \
    "$(winpath "$deploy/tessly.exe")" "$(winpath "$setup_file")"
step_done "Version records"

step "The program starts from the zip"
unpacked=$out/zip-check
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$zip_file" -d "$unpacked"
for program in tessly.exe tessly-decode.exe; do
    cmp -s "$unpacked/$(basename "$deploy")/$program" "$deploy/$program" ||
        { echo "verify.sh: the zip holds another $program than the program folder" >&2; failures=$((failures + 1)); }
done
# Shown on the real platform: a top-level window titled Tessly appears within a minute.
(run_in_wine "" "$unpacked/$(basename "$deploy")/tessly.exe" >"$logs/start-check.log" 2>&1 &)
shown=no
for _ in $(seq 120); do
    if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"Tessly"'; then
        shown=yes
        break
    fi
    sleep 0.5
done
"${wine_env[@]}" wineserver -k || true
"${wine_env[@]}" wineserver -w || true
if [ "$shown" = yes ]; then
    echo "tessly.exe showed its window \"Tessly\""
else
    cat "$logs/start-check.log"
    echo "verify.sh: tessly.exe showed no window" >&2
    failures=$((failures + 1))
fi
rm -rf "$unpacked"
step_done "Zip"

step "Installer"
# Installed silently and removed again, as a user without administrator rights would.
installer_check() {
    local local_appdata start_menu installed shortcut expected actual
    local_appdata=$("${wine_env[@]}" wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
    start_menu=$("${wine_env[@]}" wine cmd /c 'echo %APPDATA%\Microsoft\Windows\Start Menu\Programs' 2>/dev/null | tr -d '\r')
    unix_of() { "${wine_env[@]}" winepath -u "$1" 2>/dev/null; }
    installed=$(unix_of "$local_appdata\\Programs\\Tessly")
    shortcut=$(unix_of "$start_menu\\Tessly.lnk")
    rm -rf "$installed" "$shortcut"
    "${wine_env[@]}" wine "$setup_file" /S
    "${wine_env[@]}" wineserver -w
    expected=$( (cd "$deploy" && find . -type f; echo ./uninstall.exe) | sort)
    actual=$( (cd "$installed" 2>/dev/null && find . -type f) | sort)
    if [ "$expected" != "$actual" ]; then
        diff <(echo "$expected") <(echo "$actual") || true
        echo "verify.sh: the installer did not put down exactly the program's files" >&2
        return 1
    fi
    [ -f "$shortcut" ] || { echo "verify.sh: the installer made no Start-menu entry" >&2; return 1; }
    local uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessly'
    "${wine_env[@]}" wine reg query "$uninstall_key" >/dev/null 2>&1 ||
        { echo "verify.sh: the installer did not register its uninstaller" >&2; return 1; }
    "${wine_env[@]}" wine "$local_appdata\\Programs\\Tessly\\uninstall.exe" /S
    "${wine_env[@]}" wineserver -w
    local registered=no
    "${wine_env[@]}" wine reg query "$uninstall_key" >/dev/null 2>&1 && registered=yes
    if [ -e "$installed" ] || [ -e "$shortcut" ] || [ "$registered" = yes ]; then
        (cd "$installed" 2>/dev/null && find . | sed 's|^|  left: |') || true
        [ -e "$shortcut" ] && echo "  left: the Start-menu entry"
        [ "$registered" = yes ] && echo "  left: $uninstall_key"
        echo "verify.sh: the uninstaller left files behind" >&2
        return 1
    fi
    echo "The installer installs silently for this user and its uninstaller removes every file again"
}
installer_check || failures=$((failures + 1))
step_done "Installer"

finish
check_home
echo
echo "windows: $passed_total passed, $failed_total failed, $skipped_total skipped"
if [ "$failures" -ne 0 ]; then
    echo "verify.sh: $failures of the checks failed (see above)" >&2
    exit 1
fi
