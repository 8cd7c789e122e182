#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what tools keep: the formatting of every C++ file (.clang-format), clang-tidy's findings in src/
# (.clang-tidy, over the compile commands of the build folder given as $1) and the licence line at the top
# of every source, script and CMake file. Fails on the first kind of fault it finds, listing every file.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

mapfile -t cpp < <(git ls-files '*.cpp' '*.h' '*.h.in')
status=0

if ! clang-format --dry-run --Werror "${cpp[@]}"; then
    echo "Formatting differs from .clang-format: run clang-format -i on the files above." >&2
    status=1
fi

missing=()
while IFS= read -r file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || missing+=("$file")
done < <(git ls-files '*.cpp' '*.h' '*.in' '*.sh' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' '.ci/run' '*.nsi')
if [ ${#missing[@]} -gt 0 ]; then
    printf 'No SPDX-License-Identifier line at the top of %s\n' "${missing[@]}" >&2
    status=1
fi

# The compiler's own warnings are GCC's to report (the builds make them errors); clang-tidy reports its checks.
if command -v clang-tidy >/dev/null; then
    mapfile -t sources < <(git ls-files 'src/*.cpp' | grep -v 'Windows\.cpp$')
    if ! printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet --extra-arg=-Wno-everything 2>/dev/null; then
        echo "clang-tidy found the faults above in src/." >&2
        status=1
    fi
else
    echo "clang-tidy is not installed: its check is skipped." >&2
fi
exit $status
