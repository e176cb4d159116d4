#!/usr/bin/env bash
# ./run, as a new user starts it: set-up, build (nothing to do here), and the window on the demo
# lists for a few seconds on a virtual display. Passes when the window's program ran with its
# echo helper started (so start-up got past the helper check) and ./run ended on its own with
# status 0 after RUN_SECONDS.
#   run_smoke_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
program=$build/app/vorelin-speedtest
seconds=15
[ -x "$program" ] || { echo "FAIL: $program was not built" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# ./run takes its build folder relative to the source folder.
env -u DISPLAY -u WAYLAND_DISPLAY RUN_SECONDS=$seconds \
  BUILD_DIR="$(realpath --relative-to="$src" "$build")" "$src/run" >"$log" 2>&1 &
run_pid=$!

# The program and its helper, seen while ./run is running (after its build, however long that
# takes; ./run ends by itself, and CTest's time-out bounds the whole).
seen=0
while [ "$seen" = 0 ] && kill -0 "$run_pid" 2>/dev/null; do
  for pid in $(pgrep -x vorelin-speedte || true); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$program")" ] || continue
    if pgrep -P "$pid" -x echohelper >/dev/null; then seen=1; fi
  done
  sleep 0.1
done

status=0
wait "$run_pid" || status=$?
cat "$log"
[ "$seen" = 1 ] || { echo "FAIL: the window's program never ran with its echo helper" >&2; exit 1; }
[ "$status" = 0 ] || { echo "FAIL: ./run ended with status $status" >&2; exit 1; }
grep -q "^run: stopped the window after $seconds s" "$log" ||
  { echo "FAIL: ./run did not stop the window after $seconds s" >&2; exit 1; }
echo "./run started the window with its echo helper and stopped it after $seconds s"
