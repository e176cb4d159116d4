#!/usr/bin/env bash
# Saves a picture of the main window to docs/window.png: drawn offscreen on the bundled demo
# host lists, after pressing Run and measuring for SECONDS (default 6; 0 shows it unstarted).
# As root it measures the demo lab network (demo/lab/), otherwise the loopback demo hosts.
# With HOST and HISTORY.png it also saves the latency history window of that host's row.
# Usage: scripts/screenshot.sh [SECONDS] [OUTPUT.png] [HOST HISTORY.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build}
seconds=${1:-6}
output=$(realpath -m "${2:-docs/window.png}")
history=()
if [ $# -ge 4 ]; then
  history=("$3" "$(realpath -m "$4")")
  mkdir -p "$(dirname "${history[1]}")"
fi

cmake -S . -B "$build_dir" -G Ninja >/dev/null
targets=(speedtest_screenshot lab-responder)
grep -q 'add_executable(echohelper' echohelper/CMakeLists.txt 2>/dev/null && targets+=(echohelper)
cmake --build "$build_dir" --target "${targets[@]}"
if [ -x scripts/setcap-helper.sh ]; then
  scripts/setcap-helper.sh >/dev/null 2>&1 || echo "screenshot: the echo helper has no capability" >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=demo
launch=()
if [ "$(id -u)" -eq 0 ] && [ -c /dev/net/tun ] && unshare -n true 2>/dev/null; then
  demo=demo/lab
  launch=("$root/lab/run-in-lab" --config "$root/demo/lab/lab.conf" --dgram
          --timeout $((seconds + 60)) --responder "$root/$build_dir/lab/lab-responder" --)
fi
cp "$demo"/ipList_vr_ctc.ini "$demo"/iplist_vr_cnc.ini "$demo"/ipList_ctc.ini "$demo"/ipList_cnc.ini "$work"/
mkdir -p "$(dirname "$output")"
cd "$work"
QT_QPA_PLATFORM=offscreen "${launch[@]}" "$root/$build_dir/ui/speedtest_screenshot" "$output" "$seconds" "${history[@]}"
