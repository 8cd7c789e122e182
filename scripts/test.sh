#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up what is missing, then builds and runs every test twice: in the release build, and once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, both with warnings as errors. Checks the
# formatting, clang-tidy's findings and the licence lines, and finishes with a short run of the benchmark
# so that it keeps working. The tests run offscreen, except those that ctest runs on Qt's xcb platform on
# an Xvfb that each starts and stops itself (tests/run_on_xvfb.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSLY_WARNINGS_AS_ERRORS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build
scripts/check-style.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSLY_SANITIZE=ON -DTESSLY_BUILD_BENCH=OFF \
    -DTESSLY_WARNINGS_AS_ERRORS=ON
cmake --build build-sanitize
# The sanitizers' options are compiled into the programs (tests/support/SanitizerDefaults.cpp).
# Now and then a program whose tests all passed fails as it ends on a loaded machine, for reasons outside
# Tessly's code: LeakSanitizer's own stop-the-world tracer crashes, or one of Qt's threads is still ending
# and its data is reported with no frame of ours. Only then are the failed tests run once more, and they
# must pass (scripts/sanitizer-rerun.awk decides).
if ! ctest --test-dir build-sanitize --output-on-failure -j "$jobs" 2>&1 | tee build-sanitize/ctest.log; then
    [ "$(awk -f scripts/sanitizer-rerun.awk build-sanitize/ctest.log)" = rerun ] || exit 1
    echo "test.sh: the sanitizers failed a program as it ended, outside Tessly's code; running the failed tests once more"
    ctest --test-dir build-sanitize --output-on-failure --rerun-failed
fi

build/bench/tessly_bench --smoke
