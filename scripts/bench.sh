#!/usr/bin/env bash
# Compares our probing with iputils ping and fping on the same lab hosts and prints one table:
# round-trip accuracy, loss against deterministic drop patterns, per-host cadence, CPU per probe
# and memory at 100, 1000 and 2000 hosts, and the window thread's load at 5000 results/s.
# Every tool runs in a lab of its own (lab/run-in-lab, so root is needed), one after the other.
# Not part of ./test or CI. A full run takes about 8 minutes, --quick about 4.
#
#   scripts/bench.sh [--quick] [--dgram] [--helper PATH] [--out DIR] [--build DIR]
#
#   --quick   shorter runs and fewer round-trip hosts
#   --dgram   our echo helper on an ICMP datagram socket instead of a raw one
#   --helper  another build of the echo helper (to see what a change to it does)
#   --out     where the raw outputs and table.txt go (default BUILD/bench-results)
#   --build   build folder (default build-bench; configured here when missing)
#   Relative paths are taken from the repository's top folder.
set -euo pipefail
self=$(realpath "$0")
args="$*"
cd "$(dirname "$0")/.."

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

quick=0 dgram=() socket=raw out="" build=build-bench helper=()
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1; shift ;;
    --dgram) dgram=(--dgram) socket=datagram; shift ;;
    --helper) helper=(--helper "$(realpath "${2:?}")"); shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --build) build=${2:?}; shift 2 ;;
    *) sed -n '2,16p' "$self" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "bench: needs root for the lab's network namespace (lab/README.md)" >&2
  exit 77
fi
command -v ping >/dev/null && command -v fping >/dev/null || scripts/setup.sh

if [ "$quick" = 1 ]; then
  rtt_seconds=10 rtt_hosts=20 loss_seconds=20 cadence_seconds=8 ui_seconds=4
else
  rtt_seconds=30 rtt_hosts=100 loss_seconds=30 cadence_seconds=20 ui_seconds=10
fi
loss_hosts=1000
cadence_counts=(100 1000 2000)
config=bench/compare/lab.conf

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(compare_ours compare_run compare_table echohelper lab-responder)
grep -q '^BUILD_UI:BOOL=ON' "$build/CMakeCache.txt" && targets+=(compare_ui)
cmake --build "$build" --target "${targets[@]}" >/dev/null
tools=$(realpath "$build/bench/compare")
responder=$(realpath "$build/lab/lab-responder")

out=$(realpath -m "${out:-$build/bench-results}")
rm -rf "$out"
mkdir -p "$out"
settings=$out/settings.txt
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
{
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(uname -r), $(ping -V | head -1),"
  echo "fping $(fping -v 2>&1 | sed -n 's/.*Version //p'); our helper (${helper[1]:-built here}) on a $socket" \
    "socket; the lab responder at real-time priority; $([ "$quick" = 1 ] && echo quick || echo full) run: scripts/bench.sh $args"
} >"$settings"

# Address i (from 0) of the block that starts at 198.18.FIRST.0.
addresses() {
  local first=$1 count=$2
  for ((i = 0; i < count; i++)); do echo "198.18.$((first + i / 256)).$((i % 256))"; done
}

# lab SECONDS COMMAND...: runs the command in a fresh lab, so every tool meets hosts whose
# request counters (and so drop patterns) start from the first request. A failed run leaves
# its cells of the table empty; the others go on.
lab() {
  local seconds=$1
  shift
  lab/run-in-lab --config "$config" "${dgram[@]}" --responder "$responder" \
    --timeout $((seconds + 60)) -- "$@" 2>>"$out/lab.log" ||
    echo "bench: exit status $? from: ${*##*/}" >&2
}
# ours SECONDS FOLDER: our workers probe FOLDER/hosts.
ours() {
  lab "$1" "$tools/compare_ours" "${helper[@]}" "$2/hosts" "$1" "$2/ours.txt"
}
# pings SECONDS FOLDER: one ping per host of FOLDER/hosts, sending SECONDS requests each.
pings() {
  lab "$1" "$tools/compare_run" "$2/ping.cost" -- "$self" --ping-hosts "$2/hosts" "$2/ping" "$1"
}
# fping SECONDS COSTFILE OUTFILE STREAM ARGS...: fping's output STREAM (1 or 2) into OUTFILE.
# It exits 1 when any probe went unanswered, which the loss runs want.
fping_run() {
  local seconds=$1 cost=$2 file=$3 stream=$4
  shift 4
  lab "$seconds" "$tools/compare_run" "$cost" -- sh -c \
    'f=$1 s=$2; shift 2; if [ "$s" = 1 ]; then exec fping "$@" >"$f" 2>/dev/null; else exec fping "$@" 2>"$f" >/dev/null; fi' \
    sh "$file" "$stream" "$@"
}
note() { echo "$*" >>"$settings"; }
step() { echo "bench: $*" >&2; }

# Round-trip accuracy: one /24 per delay (0, 1, 25, 150, 399, 2000 ms), hosts .1 and up.
mkdir -p "$out/rtt"
for net in 10 11 12 13 14 15; do
  for ((i = 1; i <= rtt_hosts; i++)); do echo "198.18.$net.$i"; done
done >"$out/rtt/hosts"
step "round trip: $((rtt_hosts * 6)) hosts, ${rtt_seconds} s per tool"
ours "$rtt_seconds" "$out/rtt"
pings "$rtt_seconds" "$out/rtt"
fping_rtt=(-C "$rtt_seconds" -q -p 1000 -i 0.5 -t 5000)
fping_run "$rtt_seconds" "$out/rtt/fping.cost" "$out/rtt/fping.txt" 2 "${fping_rtt[@]}" \
  -f "$out/rtt/hosts"
note "round trip: $((rtt_hosts * 6)) hosts for ${rtt_seconds} s; ping -n -D -c $rtt_seconds -i 1 -W 5" \
  "per host; fping ${fping_rtt[*]}"

# Loss: 1000 hosts in four groups with deterministic drops, 20 ms each.
mkdir -p "$out/loss"
addresses 32 "$loss_hosts" >"$out/loss/hosts"
step "loss: $loss_hosts hosts, ${loss_seconds} s per tool"
ours "$loss_seconds" "$out/loss"
pings "$loss_seconds" "$out/loss"
fping_loss=(-C "$loss_seconds" -q -p 1000 -i 0.5)
fping_run "$loss_seconds" "$out/loss/fping.cost" "$out/loss/fping.txt" 2 "${fping_loss[@]}" \
  -f "$out/loss/hosts"
note "loss: $loss_hosts hosts for ${loss_seconds} s; ping as above; fping ${fping_loss[*]}"

# Cadence, CPU and memory: N hosts at 20 ms. fping twice: at its defaults with per-reply
# timestamps for the cadence, and quiet, sending as many probes a second as we do, for the cost.
for n in "${cadence_counts[@]}"; do
  dir=$out/cad-$n
  mkdir -p "$dir"
  addresses 64 "$n" >"$dir/hosts"
  # At its defaults fping sends one packet each 10 ms, so a round over N hosts takes N x 10 ms.
  round_ms=$((n * 10 > 1000 ? n * 10 : 1000))
  count=$(((cadence_seconds * 1000 + round_ms - 1) / round_ms))
  count=$((count < 2 ? 2 : count))
  interval=$(awk -v n="$n" 'BEGIN { printf "%.3g", (800 / n < 10 ? 800 / n : 10) }')
  fping_cost=(-C "$cadence_seconds" -q -p 1000 -i "$interval")
  step "cadence and cost: $n hosts, ours ${cadence_seconds} s, fping -c $count, fping ${fping_cost[*]}"
  ours "$cadence_seconds" "$dir"
  fping_run $((count * round_ms / 1000)) "$dir/fping-default.cost" "$dir/fping-default.txt" 1 \
    -c "$count" -D -f "$dir/hosts"
  fping_run "$cadence_seconds" "$dir/fping.cost" "$dir/fping.txt" 2 "${fping_cost[@]}" \
    -f "$dir/hosts"
  note "cadence/cost, $n hosts: ours ${cadence_seconds} s; fping -c $count -D (defaults: -p 1000" \
    "-i 10) for the cadence; fping ${fping_cost[*]} for CPU and memory"
done

# The window thread at 5000 results/s (no lab needed: results are posted, not probed).
if [ -x "$tools/compare_ui" ]; then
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
"$tools/compare_table" "$out" "$config" | tee "$out/table.txt"
