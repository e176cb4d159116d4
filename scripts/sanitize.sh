#!/usr/bin/env bash
# Builds the plain C++ layers and their tests with a sanitizer and runs them.
# usage: scripts/sanitize.sh address|thread [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: scripts/sanitize.sh address|thread}
shift
scripts/setup.sh
dir=build-$kind
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_UI=OFF -DSANITIZE="$kind" >/dev/null
cmake --build "$dir" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
cd "$dir" && ctest --output-on-failure -j"$(nproc)" "$@"
