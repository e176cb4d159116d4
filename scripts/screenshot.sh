#!/usr/bin/env bash
# Saves a picture of the main window to docs/window.png: drawn offscreen on the bundled demo
# host lists, after pressing Run and measuring for SECONDS (default 6; 0 shows it unstarted).
# As root it measures the demo lab network (demo/lab/), otherwise the loopback demo hosts.
# With --failure it saves the start-up message instead, as an ordinary user gets it whose echo
# helper may not send ICMP (a copy without capability; as root: run as nobody in a lab
# network that admits nobody to ICMP datagram sockets), by default to docs/failure.png.
# With "tooltip" as third argument the picture also shows the tooltip of the first row that
# has a router's report about its host (the row's details, the report last). With "history
# HOST HISTORY.png" it also saves the latency history window of that host's row; with "route
# HOST ROUTE.png" its route view (opened at the start, pictured at the end).
# "enlarge" shows the window larger than its template, "sort COLUMN" sorts every list by that
# column, "empty" leaves the telecom list's file empty and the server list's under another case.
# DEMO=demo/lab25 measures 25 hosts a list (as root).
# Usage: scripts/screenshot.sh [SECONDS] [OUTPUT.png] [tooltip] [history HOST HISTORY.png]
#        [route HOST ROUTE.png] [enlarge] [sort COLUMN] [empty]
#        scripts/screenshot.sh --failure [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build}

if [ "${1:-}" = --failure ]; then
  output=$(realpath -m "${2:-docs/failure.png}")
  cmake -S . -B "$build_dir" -G Ninja >/dev/null
  cmake --build "$build_dir" --target speedtest_screenshot echohelper lab-responder
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chmod 755 "$work"
  cp "$build_dir/echohelper/echohelper" "$work/echohelper"  # a copy carries no capability
  tool=("$root/$build_dir/ui/speedtest_screenshot" "$work/failure.png" failure "$work/echohelper")
  if [ "$(id -u)" -eq 0 ] && [ -c /dev/net/tun ] && unshare -n true 2>/dev/null; then
    mkdir -m 700 "$work/rt"
    chown -R nobody:nogroup "$work"
    QT_QPA_PLATFORM=offscreen "$root/lab/run-in-lab" --config "$root/demo/lab/lab.conf" \
      --timeout 60 --responder "$root/$build_dir/lab/lab-responder" -- \
      setpriv --reuid=65534 --regid=65534 --clear-groups \
      env HOME="$work" XDG_RUNTIME_DIR="$work/rt" "${tool[@]}"
  else
    QT_QPA_PLATFORM=offscreen "${tool[@]}"
  fi
  mkdir -p "$(dirname "$output")"
  cp "$work/failure.png" "$output"
  echo "$output"
  exit 0
fi

seconds=${1:-6}
output=$(realpath -m "${2:-docs/window.png}")
extra=()
empty=0
shift $(($# < 2 ? $# : 2))
while [ $# -gt 0 ]; do
  case $1 in
    tooltip) extra+=(tooltip); shift ;;
    enlarge) extra+=(enlarge); shift ;;
    empty) empty=1; shift ;;
    sort) extra+=(sort "$2"); shift 2 ;;
    history)
      [ $# -ge 3 ] || { echo "screenshot: history needs HOST and HISTORY.png" >&2; exit 2; }
      extra+=(history "$2" "$(realpath -m "$3")")
      mkdir -p "$(dirname "$(realpath -m "$3")")"
      shift 3 ;;
    route)
      [ $# -ge 3 ] || { echo "screenshot: route needs HOST and ROUTE.png" >&2; exit 2; }
      extra+=(route "$2" "$(realpath -m "$3")")
      mkdir -p "$(dirname "$(realpath -m "$3")")"
      shift 3 ;;
    *) echo "screenshot: unknown argument $1" >&2; exit 2 ;;
  esac
done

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
  demo=${DEMO:-demo/lab}
  launch=("$root/lab/run-in-lab" --config "$root/$demo/lab.conf" --dgram
          --timeout $((seconds + 60)) --responder "$root/$build_dir/lab/lab-responder" --)
fi
cp "$demo"/ipList_vr_ctc.ini "$demo"/iplist_vr_cnc.ini "$demo"/ipList_ctc.ini "$demo"/ipList_cnc.ini "$work"/
if [ "$empty" = 1 ]; then
  mv "$work"/ipList_vr_ctc.ini "$work"/iplist_VR_ctc.ini
  : >"$work"/ipList_ctc.ini
fi
mkdir -p "$(dirname "$output")"
cd "$work"
QT_QPA_PLATFORM=offscreen "${launch[@]}" "$root/$build_dir/ui/speedtest_screenshot" "$output" "$seconds" "${extra[@]}"
