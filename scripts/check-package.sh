#!/usr/bin/env bash
# Checks the Debian package as a user gets it (run as root, on a machine that may be changed):
# builds it, runs lintian and the metadata validators on it, checks its binaries' hardening and
# that no build-tree path is inside, installs it, checks that exactly one installed file (the
# echo helper) has a capability, starts the desktop entry's command as an unprivileged user in
# a fresh home on a virtual display, presses Run, checks that the three lists fill, saves a
# screenshot, purges the package and checks that nothing of it is left.
# Output: ${BUILD_DIR:-build-deb}/check-package/ (menu-start.png, lintian.txt, ...).
# usage: scripts/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ "$(id -u)" -eq 0 ] || { echo "check-package: run as root (it installs and purges the package)" >&2; exit 1; }
build_dir=${BUILD_DIR:-build-deb}
out=$root/$build_dir/check-package
name=vorelin-speedtest
app_id=com.vorelin.speedtest

step() { echo; echo "== check-package: $*"; }
die() { echo "check-package: FAILED: $*" >&2; exit 1; }

step "tools"
scripts/setup.sh --package

step "build the package"
deb=$(BUILD_DIR=$build_dir scripts/package.sh | sed -n 's/^package: //p')
[ -f "$deb" ] || die "no package was built"
echo "$deb"
rm -rf "$out" && mkdir -p "$out"
cleanup=()
on_exit() {
  local i
  for ((i = ${#cleanup[@]} - 1; i >= 0; i--)); do eval "${cleanup[i]}" || true; done
}
trap on_exit EXIT

step "lintian (overrides shown with O:)"
status=0
lintian --fail-on error,warning --display-info --show-overrides "$deb" 2>&1 | tee "$out/lintian.txt" ||
  status=$?
[ "$status" -eq 0 ] || die "lintian reports errors or warnings"
echo "lintian: no error, no warning"

step "contents"
tree=$out/contents
dpkg-deb -x "$deb" "$tree"
dpkg-deb -c "$deb" | awk '{print $1, $6}'
appstreamcli validate --no-net "$tree/usr/share/metainfo/$app_id.metainfo.xml"
desktop-file-validate "$tree/usr/share/applications/$app_id.desktop" ||
  die "desktop-file-validate rejects the desktop entry"
echo "desktop-file-validate: $app_id.desktop passes"
for size in 16 32 48 64 128 256; do
  icon=$tree/usr/share/icons/hicolor/${size}x${size}/apps/$name.png
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || die "icon $icon is not ${size} px"
done
[ -f "$tree/usr/share/icons/hicolor/scalable/apps/$name.svg" ] || die "no scalable icon"
man -l "$tree/usr/share/man/man1/$name.1.gz" >/dev/null 2>"$out/man-warnings.txt" &&
  [ ! -s "$out/man-warnings.txt" ] || die "the manual page does not format cleanly: $(cat "$out/man-warnings.txt")"
for list in ipList_vr_ctc.ini iplist_vr_cnc.ini ipList_ctc.ini ipList_cnc.ini; do
  [ -f "$tree/usr/share/$name/$list" ] || die "host list $list is not shipped"
done

step "hardening-check"
# Control-flow protection cannot be had on Debian 12: its C start-up files (Scrt1.o, crti.o)
# carry no IBT/SHSTK property, so the linker drops it from every program.
hardening-check --nocfprotection "$tree/usr/libexec/$name/echohelper" "$tree/usr/bin/$name"
if grep -rlF "$root" "$tree"; then die "the files above hold the build tree's path $root"; fi
echo "no file of the package holds the build tree's path"

step "install"
snapshot() {
  find /usr /etc /opt /var/lib -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt \
    -o -path /var/lib/ucf -o -name icon-theme.cache \) -prune -o -print 2>/dev/null | sort
}
snapshot >"$out/before.txt"
export DEBIAN_FRONTEND=noninteractive
cleanup+=("dpkg -s $name >/dev/null 2>&1 && apt-get purge -y -qq $name >/dev/null")
apt-get install -y -qq --no-install-recommends "$root/$deb" 2>&1 | tail -n 5
dpkg -L "$name" >"$out/installed.txt"
capable=()
while read -r file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  caps=$(getcap "$file" 2>/dev/null)
  [ -z "$caps" ] || capable+=("$caps")
done <"$out/installed.txt"
printf 'capability: %s\n' "${capable[@]}"
[ ${#capable[@]} -eq 1 ] && [[ ${capable[0]} == "/usr/libexec/$name/echohelper cap_net_raw=p" ]] ||
  die "exactly one installed file, the helper, must have cap_net_raw=p"

step "start from the menu as an unprivileged user on a virtual display"
home=$(mktemp -d /tmp/check-package-home.XXXXXX)
cleanup+=("rm -rf '$home'")
chown nobody:nogroup "$home"
exec 3>"$out/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
cleanup+=("kill $xvfb")
for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$out/display")
export DISPLAY=$display
command=$(sed -n 's/^Exec=//p' "/usr/share/applications/$app_id.desktop" | sed 's/ *%[fFuUik]//g')
echo "desktop entry's command: $command"
runuser -u nobody -- env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$display" \
  LANG=C.UTF-8 XDG_RUNTIME_DIR="$home" sh -c "exec $command" >"$out/program.log" 2>&1 &
runuser=$!
# The launcher runs in runuser's child and becomes the program (exec).
cleanup+=("pkill -P $runuser")
window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Vorelin' | head -n1) ||
  die "no window appeared: $(cat "$out/program.log")"
read -r width height < <(xdotool getwindowgeometry --shell "$window" |
  awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w, h}')
echo "window $window: ${width}x${height}"
program=$(pgrep -P "$runuser")
[ "$(readlink "/proc/$program/exe")" = "/usr/bin/$name" ] || die "the menu did not start /usr/bin/$name"
[ "$(readlink "/proc/$program/cwd")" = "$home/.local/share/$name" ] ||
  die "the program runs in $(readlink "/proc/$program/cwd"), not the user's folder"
helper=$(pgrep -P "$program" -x echohelper) || die "the echo helper is not running"
echo "helper $helper runs as $(ps -o user= -p "$helper") with $(grep CapEff "/proc/$helper/status")"
grep -q 'CapEff:\s*0*$' "/proc/$helper/status" || die "the running helper kept a capability"
# With a small net.core.rmem_max it spreads its probes over several sockets.
icmp_inodes=$(awk 'NR > 1 { print $10 }' /proc/net/raw /proc/net/icmp)
icmp_sockets=$(for fd in /proc/"$helper"/fd/*; do readlink "$fd"; done |
  sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p' | grep -cxF "$icmp_inodes" || true)
echo "helper holds $icmp_sockets ICMP sockets (net.core.rmem_max $(cat /proc/sys/net/core/rmem_max))"
[ "$icmp_sockets" -ge 1 ] || die "the running helper holds no ICMP socket"
sleep 1
import -window "$window" "$out/before-run.png"
# The Run button's centre and the three lists, in the window's dialog units (267 x 333).
dlu() { awk -v v="$1" -v px="$2" -v du="$3" 'BEGIN{printf "%d", v * px / du}'; }
xdotool mousemove --window "$window" "$(dlu 134.5 "$width" 267)" "$(dlu 303.5 "$height" 333)" click 1
sleep 8
import -window "$window" "$out/menu-start.png"
echo "screenshot: $out/menu-start.png"
for list in "servers 16 58" "telecom 89 85" "netcom 191 85"; do
  read -r label top rows <<<"$list"
  # Below the column headers.
  y=$(dlu $((top + 12)) "$height" 333) h=$(dlu $((rows - 12)) "$height" 333)
  geometry=$(dlu 265 "$width" 267)x$h+$(dlu 1 "$width" 267)+$y
  changed=$(compare -metric AE -crop "$geometry" "$out/before-run.png" "$out/menu-start.png" \
    null: 2>&1 || true)
  echo "list $label: ${changed%% *} pixels changed after Run"
  [ "${changed%% *}" -gt 200 ] 2>/dev/null || die "the $label list did not fill"
done
folder=$home/.local/share/$name
for list in ipList_vr_ctc.ini iplist_vr_cnc.ini ipList_ctc.ini ipList_cnc.ini; do
  [ "$(stat -c %U "$folder/$list")" = nobody ] || die "$folder/$list was not seeded for the user"
done
echo "seeded: $(ls "$folder" | tr '\n' ' ')"
kill "$program"
wait "$runuser" 2>/dev/null || true

step "purge"
apt-get purge -y -qq "$name" 2>&1 | tail -n 3
if dpkg -s "$name" >/dev/null 2>&1; then die "the package is still known to dpkg"; fi
while read -r file; do
  [ -d "$file" ] || [ ! -e "$file" ] || die "$file is left"
done <"$out/installed.txt"
snapshot >"$out/after.txt"
# Files of packages that the install pulled in as dependencies are theirs, not left-overs.
left=$(comm -13 "$out/before.txt" "$out/after.txt" | while read -r path; do
  dpkg -S "$path" >/dev/null 2>&1 || echo "$path"
done)
[ -z "$left" ] || die "left on the system: $left"
echo "nothing of $name is left"
echo
echo "check-package: all checks passed"
