#!/usr/bin/env bash
# Gives the echo helper, and only the helper (never the window program), the one capability it
# needs for a raw ICMP socket: cap_net_raw, permitted only. The helper opens its socket and
# drops the capability for good before it serves anything.
# usage: scripts/setcap-helper.sh [HELPER]     (default: ${BUILD_DIR:-build}/echohelper/echohelper)
# Exit status 0 when the helper has the capability (or needs none), 1 when it could not be set.
set -euo pipefail
cd "$(dirname "$0")/.."
helper=${1:-${BUILD_DIR:-build}/echohelper/echohelper}

if [ ! -f "$helper" ] || [ ! -x "$helper" ]; then
  echo "setcap-helper: $helper is not an executable file; build it first" >&2
  exit 1
fi
if [ "$(basename "$helper")" != echohelper ]; then
  echo "setcap-helper: refusing: $helper is not the echo helper" >&2
  exit 1
fi
helper=$(realpath "$helper")

if getcap "$helper" 2>/dev/null | grep -q 'cap_net_raw[+=]p'; then
  exit 0
fi

# Datagram ICMP sockets need no capability when the user's group is admitted.
read -r low high </proc/sys/net/ipv4/ping_group_range || true
gid=$(id -g)
if [ -n "${low:-}" ] && [ "$gid" -ge "$low" ] && [ "$gid" -le "$high" ]; then
  echo "setcap-helper: ping_group_range admits group $gid; the helper needs no capability"
  exit 0
fi

run=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    run=(sudo -n)
    echo "setcap-helper: not root; running setcap with sudo"
  else
    echo "setcap-helper: needs root to run:  setcap cap_net_raw+p $helper" >&2
    echo "  (or admit ICMP datagram sockets: sysctl -w net.ipv4.ping_group_range=\"0 2147483647\")" >&2
    exit 1
  fi
fi
if ! "${run[@]}" setcap cap_net_raw+p "$helper"; then
  echo "setcap-helper: setcap failed on $helper (does its file system keep extended attributes?)" >&2
  exit 1
fi
if findmnt -n -o OPTIONS -T "$helper" 2>/dev/null | grep -qw nosuid; then
  echo "setcap-helper: warning: $helper is on a nosuid mount, where file capabilities are ignored" >&2
fi
echo "setcap-helper: $helper now has cap_net_raw+p"
