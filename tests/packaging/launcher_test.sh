#!/usr/bin/env bash
# The menu launcher makes the user's folder, seeds it with the shipped host lists without ever
# overwriting what the user has there, and starts the program in it with no arguments.
# usage: launcher_test.sh LAUNCHER STAND_IN_PROGRAM SHIPPED_FOLDER NAME
set -euo pipefail
launcher=$1 program=$2 shipped=$3 name=$4
lists=(ipList_vr_ctc.ini iplist_vr_cnc.ini ipList_ctc.ini ipList_cnc.ini)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
record=$work/started
cat >"$program" <<'STUB'
#!/bin/sh
{ pwd; echo "$#"; } >"$STAND_IN_RECORD"
STUB
chmod +x "$program"
rm -rf "$shipped" && mkdir -p "$shipped"
for list in "${lists[@]}"; do printf '[%s]\r\n127.0.0.1 - shipped %s\r\n' "$list" "$list" >"$shipped/$list"; done

# Runs the launcher with HOME=$work/home and XDG_DATA_HOME as given ("-" for unset); checks
# that the program started in FOLDER with no arguments.
start() {
  local xdg=$1 folder=$2
  rm -f "$record"
  local env=(env -u XDG_DATA_HOME HOME="$work/home" STAND_IN_RECORD="$record")
  [ "$xdg" = - ] || env+=(XDG_DATA_HOME="$xdg")
  if ! "${env[@]}" "$launcher"; then fail "launcher failed (XDG_DATA_HOME=$xdg)"; return; fi
  [ -f "$record" ] || { fail "program not started (XDG_DATA_HOME=$xdg)"; return; }
  [ "$(sed -n 1p "$record")" = "$folder" ] || fail "started in $(sed -n 1p "$record"), not $folder"
  [ "$(sed -n 2p "$record")" = 0 ] || fail "program got arguments"
}
seeded() {
  local folder=$1
  for list in "${lists[@]}"; do
    cmp -s "$shipped/$list" "$folder/$list" || fail "$folder/$list is not the shipped list"
  done
}

# Where the folder is: XDG_DATA_HOME when absolute, else ~/.local/share.
# case | XDG_DATA_HOME | folder
cases=(
  "set|$work/data|$work/data/$name"
  "unset|-|$work/home/.local/share/$name"
  "relative|data|$work/home/.local/share/$name"
)
for row in "${cases[@]}"; do
  IFS='|' read -r label xdg folder <<<"$row"
  rm -rf "$work/home" "$work/data" && mkdir -p "$work/home"
  start "$xdg" "$folder"
  seeded "$folder"
  [ "$(stat -c %a "$folder")" = 700 ] || fail "$label: $folder is not private"
done

# Second start: the user's edits, removals and own files.
folder=$work/data/$name
rm -rf "$work/data"
start "$work/data" "$folder"
echo "127.0.0.9 - mine" >"$folder/ipList_ctc.ini"
rm "$folder/ipList_cnc.ini"
ln -sf "$work/nowhere" "$folder/iplist_vr_cnc.ini"
echo "127.0.0.8" >"$folder/ipList_combo.ini"
chmod 755 "$folder"
start "$work/data" "$folder"
[ "$(cat "$folder/ipList_ctc.ini")" = "127.0.0.9 - mine" ] || fail "an edited list was overwritten"
cmp -s "$shipped/ipList_cnc.ini" "$folder/ipList_cnc.ini" || fail "a removed list was not put back"
[ -L "$folder/iplist_vr_cnc.ini" ] && [ ! -e "$work/nowhere" ] || fail "a dangling link was followed"
[ "$(cat "$folder/ipList_combo.ini")" = 127.0.0.8 ] || fail "the combo list file changed"
[ "$(stat -c %a "$folder")" = 755 ] || fail "the modes of an existing folder changed"

if [ "$failures" -ne 0 ]; then
  echo "launcher: $failures failures" >&2
  exit 1
fi
echo "launcher: all checks passed"
