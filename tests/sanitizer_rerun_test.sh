#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Which failures of the sanitizer build the test command runs once more (scripts/sanitizer-rerun.awk): only
# those that say nothing of Tessly's code. A leak with a frame of ours, a failed test or another sanitizer's
# report must stop the run.
set -euo pipefail
rule=$(cd "$(dirname "$0")/.." && pwd)/scripts/sanitizer-rerun.awk
failures=0
expect() {
    local want=$1 what=$2 log=$3 got
    got=$(printf '%b' "$log" | awk -f "$rule")
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: $got, not $want" >&2
        failures=$((failures + 1))
    fi
}
passed='[  PASSED  ] 1 test.\n'
new='    #0 0x7fa0e88b94c8 in operator new(unsigned long) ../../../../src/libsanitizer/asan/asan_new_delete.cpp:95\n'
qt_leak="$passed==1==ERROR: LeakSanitizer: detected memory leaks\n\nDirect leak of 152 byte(s) in 1 object(s) allocated from:\n$new    #1 0x7fa0e73f3481  (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x1f3481)\n\nSUMMARY: AddressSanitizer: 152 byte(s) leaked in 1 allocation(s).\n"
our_leak="$passed==1==ERROR: LeakSanitizer: detected memory leaks\n\nDirect leak of 24 byte(s) in 1 object(s) allocated from:\n$new    #1 0x55d0 in tessly::Form1::markFace(tessly::FaceRectangle const&) /work/src/app/Form1.cpp:501\n    #2 0x7fa0e73f3481  (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x1f3481)\n\nIndirect leak of 8 byte(s) in 1 object(s) allocated from:\n$new    #1 0x7fa0e73f3481  (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x1f3481)\n"
expect rerun "a leak in Qt alone, after the tests passed" "$qt_leak"
expect rerun "LeakSanitizer's tracer crashing" "$passed==1==LeakSanitizer has encountered a fatal error.\n"
expect stop "a leak with a frame of ours" "$our_leak"
expect stop "a failed test beside a leak in Qt" "[  FAILED  ] FaceKeysTest.X (5 ms)\n$qt_leak"
expect stop "AddressSanitizer's report" "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1\n"
expect stop "UndefinedBehaviorSanitizer's report" "/work/src/a.cpp:3:5: runtime error: signed integer overflow\n"
expect stop "a crash that no sanitizer reports" "Subprocess aborted\n"
[ "$failures" -eq 0 ] || exit 1
echo "sanitizer reruns: all cases as expected"
