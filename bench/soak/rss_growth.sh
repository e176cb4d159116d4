#!/usr/bin/env bash
# Resident memory over a Stop/Run storm and a long 2000-host run, held to 8 MiB of growth.
# usage: bench/soak/rss_growth.sh [SECONDS]   (root; BUILD_DIR selects the build, default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-120}
build_dir=${BUILD_DIR:-build}
cmake --build "$build_dir" --target soak_test echohelper lab-responder
run() {
  local mode=$1 limit=$2
  shift 2
  lab/run-in-lab --config tests/soak/soak_lab.conf $mode --timeout "$limit" \
    --responder "$build_dir/lab/lab-responder" -- "$build_dir/tests/soak/soak_test" \
    --rss-margin-mib=8 "$@"
}
status=0
run --dgram 600 --gtest_filter=Soak.StopRunStorm --storm-cycles=1000 --storm-hosts=500 || status=$?
run "" $((seconds + 120)) --gtest_filter=Soak.ManyHostsForLong --soak-seconds="$seconds" \
  --soak-hosts=2000 || status=$?
exit "$status"
