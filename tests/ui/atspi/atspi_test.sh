#!/usr/bin/env bash
# Reads and operates the window and its context menu over AT-SPI, as a screen reader does: a
# private X server (Xvfb), a private D-Bus session with the accessibility bus, the window tool
# and a pyatspi client. Usage: atspi_test.sh WINDOW_TOOL CLIENT.py
set -euo pipefail
tool=$(realpath "$1")
client=$(realpath "$2")
# Debian's own Python, which has python3-pyatspi (not one earlier in PATH).
python=/usr/bin/python3
# Where CI is set a missing tool fails the run: a skip there would pass unchecked.
skip() {
  case ${CI:-} in
    "" | 0 | false) echo "atspi_test: SKIPPED: $*" >&2; exit 77 ;;
    *) echo "atspi_test: FAILED: CI is set, so this test may not be skipped: $*" >&2; exit 1 ;;
  esac
}
for need in Xvfb dbus-run-session "$python" /usr/libexec/at-spi-bus-launcher; do
  command -v "$need" >/dev/null || skip "$need is missing"
done
"$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is missing"

work=$(mktemp -d)
cleanup() {
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
display=:$((200 + $$ % 500))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

export DISPLAY=$display QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
export XDG_RUNTIME_DIR=$work/rt HOME=$work
mkdir -m 700 "$work/rt"
cd "$work"  # no host lists: the lists say so, rows come from the tool
status=0
# shellcheck disable=SC2016
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  sleep 1
  "$1" 45 >"$2/window.out" 2>"$2/window.err" &
  window=$!
  status=0
  "$4" "$3" "$window" || status=$?
  sleep 1
  kill "$window" "$launcher" 2>/dev/null || true
  wait "$window" 2>/dev/null || true
  exit $status
' atspi "$tool" "$work" "$client" "$python" || status=$?
echo "--- window output"
cat "$work/window.out"
# The menu item, pressed over the bus, copied the telecom list.
grep -q "clipboard: 服务器IP信息" "$work/window.out" || { echo "atspi_test: nothing was copied" >&2; exit 1; }
exit $status
