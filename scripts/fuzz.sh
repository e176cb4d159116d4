#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan+UBSan) and runs each for a while.
# usage: scripts/fuzz.sh [seconds per target] [target ...]     (default 60 s, all targets)
# New inputs go to build-fuzz/found/<target>; merge the useful ones into tests/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/setup.sh
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DENABLE_FUZZING=ON -DBUILD_UI=OFF \
  -DSANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(ls tests/fuzz/corpus)
fi
cmake --build build-fuzz --target "${targets[@]}"
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/found/$t"
  echo "fuzz: $t for ${seconds}s"
  (cd build-fuzz && "tests/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
     "found/$t" "../tests/fuzz/corpus/$t" 2>&1 | grep -E '^(stat::number_of_executed_units|Done|==[0-9]+==ERROR|SUMMARY)')
done
