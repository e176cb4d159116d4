#!/usr/bin/env bash
# The long soak and storm runs of the measuring core in the lab (root; exits 77 otherwise):
# Stop/Run 1000 times with 500 hosts, 2000 hosts for SECONDS (default 600), the echo helper
# killed three times while measuring. CTest runs shorter versions (label "soak").
# usage: scripts/soak.sh [SECONDS]        BUILD_DIR selects the build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build_dir=${BUILD_DIR:-build}

if [ "$(id -u)" -ne 0 ]; then
  echo "soak: SKIPPED: the lab needs root (network namespace, TUN device)" >&2
  exit 77
fi
scripts/setup.sh
[ -f "$build_dir/CMakeCache.txt" ] ||
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build_dir" --target soak_test echohelper lab-responder

run() {
  local mode=$1 limit=$2
  shift 2
  lab/run-in-lab --config tests/soak/soak_lab.conf $mode --timeout "$limit" \
    --responder "$build_dir/lab/lab-responder" -- "$build_dir/tests/soak/soak_test" "$@"
}

status=0
run --dgram 600 --gtest_filter=Soak.StopRunStorm --storm-cycles=1000 --storm-hosts=500 \
  --rss-margin-mib=8 || status=$?
run "" $((seconds + 120)) --gtest_filter=Soak.ManyHostsForLong --soak-seconds="$seconds" \
  --soak-hosts=2000 --rss-margin-mib=8 || status=$?
run "" 120 --gtest_filter=Soak.HelperKilledWhileMeasuring --kills=3 || status=$?
exit "$status"
