#!/usr/bin/env bash
# Sets up what is missing, builds the release program into build/tessly and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target tessly
exec build/tessly "$@"
