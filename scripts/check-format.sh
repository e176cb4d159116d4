#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what .clang-format makes of it, naming the files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
format=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! "$format" --dry-run --Werror "${files[@]}"; then
  echo "check-format: run: $format -i FILE... on the files named above" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
