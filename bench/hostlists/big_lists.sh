#!/usr/bin/env bash
# Start-up of the real program on oversized host lists: each of the four files holds MB
# megabytes (default 10) of short host lines. Measures the time from the program's start until
# its window is mapped on a virtual display, and the window process's peak resident set
# (VmHWM) once it is up; the goal is 1 s and 100 MB. Nothing is pressed, so nothing is probed.
# usage: bench/hostlists/big_lists.sh [MB] [RUNS]      (PROGRAM=path picks the binary)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
mb=${1:-10}
runs=${2:-3}
program=${PROGRAM:-}
if [ -z "$program" ]; then
  for p in build/app/speedtest build/app/vorelin-speedtest; do
    [ -x "$p" ] && program=$root/$p && break
  done
fi
[ -n "$program" ] || { echo "big_lists: build the program first (scripts/build.sh)" >&2; exit 1; }
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null ||
  { echo "big_lists: needs xvfb and xdotool (scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Lines such as "10.3.27.200-7" until the file holds the wanted size.
awk -v bytes=$((mb * 1000 * 1000)) 'BEGIN {
  for (i = 0; n < bytes; ++i) {
    line = sprintf("10.%d.%d.%d-%d", int(i / 65536) % 256, int(i / 256) % 256, i % 256, i)
    print line; n += length(line) + 1
  } }' >"$work/ipList_ctc.ini"
for f in ipList_vr_ctc.ini iplist_vr_cnc.ini ipList_cnc.ini; do cp "$work/ipList_ctc.ini" "$work/$f"; done
echo "big_lists: 4 files of $(stat -c %s "$work/ipList_ctc.ini") bytes, $(wc -l <"$work/ipList_ctc.ini") lines each; $program"

cat >"$work/measure.sh" <<'EOF'
#!/usr/bin/env bash
# Runs inside the virtual display: start, wait for the window, read the peak memory, end.
set -u
program=$1
start=$(date +%s%N)
"$program" 2>"$PWD/stderr.txt" &
pid=$!
up=""
for _ in $(seq 1 2000); do
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  if [ -n "$win" ]; then up=$(date +%s%N); break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.005
done
hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null)
name=$(xdotool getwindowname "$win" 2>/dev/null)
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
if [ -z "$up" ]; then echo "window: not up within 10 s; its standard error:"; cat stderr.txt; exit 1; fi
# The name tells the main window from a start-up failure's message box.
echo "\"$name\" up after $(((up - start) / 1000000)) ms," \
  "window process VmHWM ${hwm} kB"
EOF
chmod +x "$work/measure.sh"
cd "$work"
for run in $(seq 1 "$runs"); do
  printf 'run %d: ' "$run"
  QT_QPA_PLATFORM=xcb xvfb-run -a "$work/measure.sh" "$program"
done
echo "standard error of the last run:"
sed 's/^/  /' stderr.txt
