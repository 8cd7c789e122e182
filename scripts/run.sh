#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up what is missing, builds the release program into build/tessly and starts it in the folder this
# script was called from, so that the first dialog opens there.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target tessly
cd "$caller"
exec "$root/build/tessly" "$@"
