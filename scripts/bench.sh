#!/usr/bin/env bash
# Compares our probing with iputils ping and fping on the same lab hosts and prints one table,
# every figure judged by a capture of the lab's TUN device (tcpdump) taken during each run:
# round trips against the wire, loss against deterministic drop patterns, per-host cadence on
# the wire and at the window, CPU per probe and memory at 100, 1000 and 2000 hosts, the program
# itself on a virtual display at 2000 hosts against fping on the same hosts, and the window
# thread's load at 5000 results/s. Every tool runs in a lab of its own (lab/run-in-lab, so root
# is needed), one after the other. The window part measures the program and fping each alone,
# in interleaved pairs (the main figure), then once side by side (a second figure: both then
# share the two CPUs and the lab's responder). Not part of ./test or CI. A full run takes about
# 15 minutes.
#
#   scripts/bench.sh [--quick] [--dgram] [--only PARTS] [--helper PATH] [--app PATH]
#                   [--pairs N] [--perf] [--out DIR] [--build DIR]
#
#   --quick   shorter runs and fewer round-trip hosts
#   --dgram   our echo helper on an ICMP datagram socket instead of a raw one
#   --only    comma-separated parts: rtt, loss, cadence, window, ui (default all)
#   --helper  another build of the echo helper (to see what a change to it does)
#   --app     another build of the program for the window part (before and after a change)
#   --pairs   window part: how many interleaved pairs of lone runs (default 3, quick 2)
#   --perf    record the window part with perf (cpu-clock samples, call graphs) into
#             window-N/perf.data and print where a probe's CPU time goes
#             (bench/compare/probe_breakdown.py); its CPU figures then include perf's own cost
#   --out     where the raw outputs and table.txt go (default BUILD/bench-results)
#   --build   build folder (default build-bench; configured here when missing)
#   Relative paths are taken from the repository's top folder.
set -euo pipefail
self=$(realpath "$0")
args="$*"
cd "$(dirname "$0")/.."

# Inside a lab: records the lab's TUN device into PCAP while the command runs, so every tool
# is judged by what went over the wire.
if [ "${1:-}" = "--captured" ]; then
  pcap=$2
  shift 3  # PCAP --
  tcpdump -i lab0 -n -s 96 -B 65536 -Z root --time-stamp-precision=nano -w "$pcap" icmp \
    2>"$pcap.log" &
  dump=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$pcap.log" 2>/dev/null && break
    sleep 0.05
  done
  set +e
  "$@"
  status=$?
  set -e
  kill -INT "$dump" 2>/dev/null || true
  wait "$dump" || true
  exit "$status"
fi

# Inside a lab: the program as a user runs it, drawn on a virtual display, measuring the hosts of
# a file (split over its three lists); with `together`, fping probes the same hosts at the same
# cadence meanwhile. Writes FOLDER/window.cost (CPU and memory of the window process and of the
# echo helper over the measured span, and the span's wall-clock ends), and with `together`
# FOLDER/fping.txt + fping.cost.
if [ "${1:-}" = "--window-cost" ]; then
  app=$2 hosts=$3 seconds=$4 folder=$5 tools=$6 together=${7:-}
  work=$(mktemp -d)
  display=:$((100 + $$ % 800))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$folder/xvfb.log" 2>&1 &
  xvfb=$!
  cleanup() {
    [ -n "${window:-}" ] && kill "$window" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
  }
  trap cleanup EXIT
  export DISPLAY=$display
  for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  # A few server nodes; the rest shared by the telecom and netcom lists.
  total=$(wc -l <"$hosts")
  servers=$((total < 20 ? total : 20))
  half=$(((total - servers) / 2))
  : >"$work/iplist_vr_cnc.ini"
  awk -v a="$servers" -v b="$half" '
    NR <= a { print $1 " - server " NR > (dir "/ipList_vr_ctc.ini"); next }
    NR <= a + b { print $1 " - telecom " NR > (dir "/ipList_ctc.ini"); next }
    { print $1 " - netcom " NR > (dir "/ipList_cnc.ini") }' dir="$work" "$hosts"
  (cd "$work" && exec "$app") >"$folder/window.log" 2>&1 &
  window=$!
  id=$(timeout 30 xdotool search --sync --onlyvisible --pid "$window" 2>/dev/null | head -1)
  sleep 1
  # Run sits at (114 + 41/2, 286 + 35/2) of the 267 x 333 dialog units of the window.
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove --window "$id" $((WIDTH * 269 / 534)) $((HEIGHT * 607 / 666)) click 1
  fping=""
  if [ "$together" = together ]; then
    # fping alongside, from the same moment: same hosts, one request per host a second.
    "$tools/compare_run" "$folder/fping.cost" -- sh -c 'exec fping "$@" 2>"$0" >/dev/null' \
      "$folder/fping.txt" -C "$seconds" -p 1000 -i 0.5 -t 5000 -q -f "$hosts" &
    fping=$!
  fi
  helper=$(pgrep -P "$window" | head -1)
  ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
  status_kib() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
  # Steady state: the first seconds hold the start of 2000 workers and the first draw.
  sleep 2
  start_at=$(date +%s.%N) window_start=$(ticks "$window") helper_start=$(ticks "$helper")
  if [ -n "${BENCH_PERF:-}" ]; then
    # Where the time goes: sampled call stacks of the window process and the helper.
    perf record -q -e cpu-clock -F 2000 -g -p "$window,$helper" -o "$folder/perf.data" \
      -- sleep "$((seconds - 4))" 2>>"$folder/perf.log"
  else
    sleep "$((seconds - 4))"
  fi
  end_at=$(date +%s.%N) window_end=$(ticks "$window") helper_end=$(ticks "$helper")
  hz=$(getconf CLK_TCK)
  echo "cost cpu_s=$(awk -v a="$window_start" -v b="$window_end" -v h="$hz" 'BEGIN { print (b - a) / h }')" \
    "helper_cpu_s=$(awk -v a="$helper_start" -v b="$helper_end" -v h="$hz" 'BEGIN { print (b - a) / h }')" \
    "rss_kib=$(status_kib "$window" VmHWM) rss_now_kib=$(status_kib "$window" VmRSS)" \
    "helper_rss_kib=$(status_kib "$helper" VmHWM) threads=$(status_kib "$window" Threads)" \
    "from=$start_at to=$end_at" >"$folder/window.cost"
  cp "/proc/$window/smaps" "$folder/window.smaps"  # where the resident memory lies
  [ -z "$fping" ] || wait "$fping" || true
  exit 0
fi

# Inside a lab: one ping per host of a file, all at once, each to a file of its own.
if [ "${1:-}" = "--ping-hosts" ]; then
  hosts=$2 folder=$3 count=$4
  mkdir -p "$folder"
  while read -r host; do
    ping -n -D -c "$count" -i 1 -W 5 "$host" >"$folder/$host" 2>&1 &
  done <"$hosts"
  wait
  exit 0
fi

quick=0 dgram=() socket=raw out="" build=build-bench helper=() parts=rtt,loss,cadence,window,ui
app_override="" pairs=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1; shift ;;
    --dgram) dgram=(--dgram) socket=datagram; shift ;;
    --helper) helper=(--helper "$(realpath "${2:?}")"); shift 2 ;;
    --app) app_override=$(realpath "${2:?}"); shift 2 ;;
    --only) parts=${2:?}; shift 2 ;;
    --pairs) pairs=${2:?}; shift 2 ;;
    --perf) export BENCH_PERF=1; shift ;;
    --out) out=${2:?}; shift 2 ;;
    --build) build=${2:?}; shift 2 ;;
    *) sed -n '2,27p' "$self" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "bench: needs root for the lab's network namespace (lab/README.md)" >&2
  exit 77
fi
for tool in ping fping tcpdump Xvfb xdotool; do
  command -v "$tool" >/dev/null || { scripts/setup.sh; break; }
done
part() { [[ ",$parts," == *",$1,"* ]]; }

if [ "$quick" = 1 ]; then
  rtt_seconds=10 rtt_hosts=20 loss_seconds=20 cadence_seconds=8 window_seconds=14 ui_seconds=4
  pairs=${pairs:-2}
else
  rtt_seconds=30 rtt_hosts=100 loss_seconds=30 cadence_seconds=20 window_seconds=24 ui_seconds=10
  pairs=${pairs:-3}
fi
loss_hosts=1000
cadence_counts=(100 1000 2000)
window_hosts=2000
config=bench/compare/lab.conf

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The program as it is installed; the one name to change when the binary is renamed.
app_target=vorelin-speedtest
targets=(compare_ours compare_run compare_table echohelper lab-responder)
grep -q '^BUILD_UI:BOOL=ON' "$build/CMakeCache.txt" && targets+=(compare_ui "$app_target")
cmake --build "$build" --target "${targets[@]}" >/dev/null
tools=$(realpath "$build/bench/compare")
responder=$(realpath "$build/lab/lab-responder")
app=${app_override:-$(realpath -m "$build/app/$app_target")}

out=$(realpath -m "${out:-$build/bench-results}")
rm -rf "$out"
mkdir -p "$out"
settings=$out/settings.txt
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
{
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(uname -r), $(ping -V | head -1),"
  echo "fping $(fping -v 2>&1 | sed -n 's/.*Version //p'), $(tcpdump --version 2>&1 | head -1);" \
    "our helper (${helper[1]:-built here}) on a $socket socket; the lab responder at real-time" \
    "priority; $([ "$quick" = 1 ] && echo quick || echo full) run: scripts/bench.sh $args"
} >"$settings"

# Address i (from 0) of the block that starts at 198.18.FIRST.0.
addresses() {
  local first=$1 count=$2
  for ((i = 0; i < count; i++)); do echo "198.18.$((first + i / 256)).$((i % 256))"; done
}

# lab SECONDS WIRE COMMAND...: runs the command in a fresh lab, so every tool meets hosts whose
# request counters (and so drop patterns) start from the first request, and writes what crossed
# the lab's TUN device meanwhile to WIRE (tcpdump's text). A failed run leaves its cells of the
# table empty; the others go on.
lab() {
  local seconds=$1 wire=$2
  shift 2
  lab/run-in-lab --config "$config" "${dgram[@]}" --responder "$responder" \
    --timeout $((seconds + 60)) -- "$self" --captured "$wire.pcap" -- "$@" 2>>"$out/lab.log" ||
    echo "bench: exit status $? from: ${*##*/}" >&2
  tcpdump -r "$wire.pcap" -n -tt --time-stamp-precision=nano >"$wire" 2>>"$out/lab.log" || true
  grep -h 'dropped by kernel' "$wire.pcap.log" | sed "s|^|${wire#"$out"/}: |" >>"$out/capture.txt"
  rm -f "$wire.pcap" "$wire.pcap.log"
}
# ours SECONDS FOLDER: our workers probe FOLDER/hosts.
ours() {
  lab "$1" "$2/ours.wire" "$tools/compare_ours" "${helper[@]}" "$2/hosts" "$1" "$2/ours.txt"
}
# pings SECONDS FOLDER: one ping per host of FOLDER/hosts, sending SECONDS requests each.
pings() {
  lab "$1" "$2/ping.wire" "$tools/compare_run" "$2/ping.cost" -- \
    "$self" --ping-hosts "$2/hosts" "$2/ping" "$1"
}
# fpings SECONDS FOLDER ARGS...: fping on FOLDER/hosts; its -C summary (stderr) into
# FOLDER/fping.txt, what it prints per reply (stdout) into FOLDER/fping-timed.txt. It exits 1
# when any probe went unanswered, which the loss runs want.
fpings() {
  local seconds=$1 folder=$2
  shift 2
  lab "$seconds" "$folder/fping.wire" "$tools/compare_run" "$folder/fping.cost" -- sh -c \
    'exec fping "$@" -f "$0/hosts" 2>"$0/fping.txt" >"$0/fping-timed.txt"' "$folder" "$@"
}
# every_tool SECONDS FOLDER FPING_ARGS...: ours, then ping, then fping, each in a lab of its own.
every_tool() {
  local seconds=$1 folder=$2
  shift 2
  ours "$seconds" "$folder"
  pings "$seconds" "$folder"
  fpings "$seconds" "$folder" -C "$seconds" "$@"
}
note() { echo "$*" >>"$settings"; }
step() { echo "bench: $*" >&2; }

# Round-trip accuracy: one /24 per delay (0, 1, 25, 150, 399, 2000 ms), hosts .1 and up.
fping_args=(-p 1000 -i 0.5 -t 5000)
if part rtt; then
  mkdir -p "$out/rtt"
  for net in 10 11 12 13 14 15; do
    for ((i = 1; i <= rtt_hosts; i++)); do echo "198.18.$net.$i"; done
  done >"$out/rtt/hosts"
  step "round trip: $((rtt_hosts * 6)) hosts, ${rtt_seconds} s per tool"
  every_tool "$rtt_seconds" "$out/rtt" -q "${fping_args[@]}"
  note "round trip: $((rtt_hosts * 6)) hosts for ${rtt_seconds} s; ping -n -D -c $rtt_seconds -i 1" \
    "-W 5 per host; fping -C $rtt_seconds -q ${fping_args[*]}"
fi

# Loss: 1000 hosts in four groups with deterministic drops, 20 ms each.
if part loss; then
  mkdir -p "$out/loss"
  addresses 32 "$loss_hosts" >"$out/loss/hosts"
  step "loss: $loss_hosts hosts, ${loss_seconds} s per tool"
  every_tool "$loss_seconds" "$out/loss" -q "${fping_args[@]}"
  note "loss: $loss_hosts hosts for ${loss_seconds} s; ping as above; fping -C $loss_seconds -q" \
    "${fping_args[*]}"
fi

# Cadence, round trips, CPU and memory: N hosts at 20 ms, every tool keeping one request per host
# a second (fping spaces its requests 0.5 ms apart, so a round over 2000 hosts fills the second).
if part cadence; then
  for n in "${cadence_counts[@]}"; do
    dir=$out/cad-$n
    mkdir -p "$dir"
    addresses 64 "$n" >"$dir/hosts"
    step "cadence and cost: $n hosts, ${cadence_seconds} s per tool"
    every_tool "$cadence_seconds" "$dir" -D "${fping_args[@]}"
  done
  note "cadence/cost, ${cadence_counts[*]} hosts: ${cadence_seconds} s per tool; ping as above;" \
    "fping -C $cadence_seconds -D ${fping_args[*]}"
fi

# The program itself on a virtual display against fping on the same hosts: each alone in a lab
# of its own, in interleaved pairs (window-N/pair-K/), then both at the same moment in one lab
# (window-N/). fping alone runs for as long as the window does and is costed over all its probes.
if part window && [ -x "$app" ]; then
  dir=$out/window-$window_hosts
  mkdir -p "$dir"
  addresses 64 "$window_hosts" >"$dir/hosts"
  for ((k = 1; k <= pairs; k++)); do
    pair=$dir/pair-$k
    mkdir -p "$pair"
    cp "$dir/hosts" "$pair/hosts"
    step "window: $window_hosts hosts, ${window_seconds} s, alone (pair $k of $pairs)"
    lab "$window_seconds" "$pair/window.wire" "$self" --window-cost "$app" "$pair/hosts" \
      "$window_seconds" "$pair" "$tools"
    step "window: fping alone on the same hosts, ${window_seconds} s (pair $k of $pairs)"
    fpings "$window_seconds" "$pair" -C "$window_seconds" -q "${fping_args[@]}"
  done
  step "window: $window_hosts hosts, ${window_seconds} s, fping alongside"
  lab "$window_seconds" "$dir/window.wire" "$self" --window-cost "$app" "$dir/hosts" \
    "$window_seconds" "$dir" "$tools" together
  if [ -n "${BENCH_PERF:-}" ] && [ -s "$dir/perf.data" ]; then
    bench/compare/probe_breakdown.py "$dir" >"$dir/breakdown.txt" && sed 's/^/bench: /' "$dir/breakdown.txt" >&2
  fi
  note "window: ${app_override:-$app_target} on Xvfb, $window_hosts hosts (20 server nodes, the rest halved between" \
    "the two lists) for ${window_seconds} s, cost over seconds 2 to $((window_seconds - 2)) after" \
    "Run; fping -C $window_seconds -q ${fping_args[*]} on the same hosts: alone in $pairs interleaved" \
    "pairs (each tool in a lab of its own), then once at the same time in one lab"
fi

# The window thread at 5000 results/s (no lab needed: results are posted, not probed).
if part ui && [ -x "$tools/compare_ui" ]; then
  step "window thread: 5000 results/s for ${ui_seconds} s, real lists, then fake rows, then real lists with two history windows"
  for view in qt fake; do
    QT_QPA_PLATFORM=offscreen "$tools/compare_ui" --view "$view" --rate 5000 --hosts 5000 \
      --seconds "$ui_seconds" >"$out/ui-$view.txt" 2>>"$out/ui.log"
  done
  QT_QPA_PLATFORM=offscreen "$tools/compare_ui" --view qt --history-windows 2 --rate 5000 \
    --hosts 5000 --seconds "$ui_seconds" >"$out/ui-qt-history.txt" 2>>"$out/ui.log"
  note "window thread: compare_ui --rate 5000 --hosts 5000 --seconds $ui_seconds, offscreen"
fi

note "load average (1, 5, 15 min) at the start: $load_at_start; at the end:" \
  "$(cut -d' ' -f1-3 /proc/loadavg); other work on the machine shows in every timing figure"
[ -s "$out/capture.txt" ] && sed 's/^/capture: /' "$out/capture.txt" >>"$settings"
"$tools/compare_table" "$out" "$config" | tee "$out/table.txt"
