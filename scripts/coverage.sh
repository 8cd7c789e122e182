#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Tessly with GCC's --coverage in build-coverage/, runs every test once, and prints gcovr's line and
# branch report of src/, with an HTML page of both in build-coverage/coverage/index.html. It is for finding
# code that no test reaches; it sets no target, and the checks (.ci/run, scripts/test.sh) do not run it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --coverage
export QT_QPA_PLATFORM=offscreen
build=build-coverage

# Unoptimised, so that each line and branch stands where it is written; the debug build's assertions count
# as the branches they are.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSLY_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS=--coverage -DCMAKE_EXE_LINKER_FLAGS=--coverage \
    -DCMAKE_SHARED_LINKER_FLAGS=--coverage -DCMAKE_MODULE_LINKER_FLAGS=--coverage
cmake --build "$build"
# The counts of an earlier run would add to this one's.
find "$build" -name '*.gcda' -delete
if ! ctest --test-dir "$build" -j "$(nproc)" >"$build/ctest.log" 2>&1; then
    grep -E '\*\*\*|Failed|Not Run' "$build/ctest.log" | head -n 40 || true
    echo "coverage.sh: some tests failed (see $build/ctest.log); the report counts the runs as they went" >&2
fi

# gcov reads the counts once into a tracefile; the reports are drawn from it.
mkdir -p "$build/coverage"
gcovr --root . --filter src/ --object-directory "$build" --exclude-unreachable-branches \
    --json "$build/coverage/coverage.json"
report=(gcovr --root . --add-tracefile "$build/coverage/coverage.json")
echo "== Lines"
"${report[@]}" --txt
echo "== Branches"
"${report[@]}" --branches --txt
"${report[@]}" --html-details "$build/coverage/index.html"
echo "coverage.sh: $build/coverage/index.html"
