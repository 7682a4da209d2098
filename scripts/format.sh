#!/usr/bin/env bash
# format.sh [--check]: formats every C++ source of the repository with its .clang-format, or with
# --check only reports the lines that differ and fails when there are any (as CI runs it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run --Werror "${sources[@]}"
    echo "format: ${#sources[@]} files as .clang-format has them"
else
    clang-format -i "${sources[@]}"
fi
