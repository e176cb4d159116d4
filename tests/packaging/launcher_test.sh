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

# Refusals and failures: the program is not started, and the user is told, on standard error
# (the session's log) and in a desktop notification (a stand-in notify-send records it).
mkdir -p "$work/bin"
notified=$work/notified
cat >"$work/bin/notify-send" <<'STUB'
#!/bin/sh
printf '%s\n' "$@" >>"$NOTIFY_RECORD"
STUB
chmod +x "$work/bin/notify-send"
# refused LABEL XDG_DATA_HOME TEXT [COMMAND PREFIX...]: the launcher fails and says TEXT.
refused() {
  local label=$1 xdg=$2 text=$3
  shift 3
  rm -f "$record" "$notified"
  local env=(env -u XDG_DATA_HOME HOME="$work/home" STAND_IN_RECORD="$record"
    NOTIFY_RECORD="$notified" PATH="$work/bin:$PATH" XDG_DATA_HOME="$xdg")
  local said status=0
  said=$("$@" "${env[@]}" "$launcher" 2>&1 >/dev/null) || status=$?
  [ "$status" -ne 0 ] || fail "$label: the launcher did not fail"
  [ ! -f "$record" ] || fail "$label: the program was started"
  grep -qF -- "$text" <<<"$said" || fail "$label: not told on standard error (got: $said)"
  grep -qF -- "$text" "$notified" 2>/dev/null || fail "$label: no notification saying $text"
  grep -qF -- "无法启动" "$notified" 2>/dev/null || fail "$label: notification without its title"
}
folder=$work/data/$name
reset() { rm -rf "$work/data" "$work/elsewhere" && mkdir -p "$work/data" "$work/elsewhere"; }

# A folder that another user owns or may write to, or a link to one, could supply the host
# lists: refused. Needs root to hand a folder to another user.
if [ "$(id -u)" = 0 ]; then
  reset && mkdir -m 700 "$folder" && chown nobody "$folder"
  refused "another user's folder" "$work/data" "不属于当前用户"
  reset && mkdir -m 700 "$work/elsewhere/theirs" && chown nobody "$work/elsewhere/theirs"
  ln -s "$work/elsewhere/theirs" "$folder"
  refused "a link to another user's folder" "$work/data" "不属于当前用户"
  reset && ln -s "$work/elsewhere/gone" "$folder"
  refused "a dangling link at the folder's path" "$work/data" "无法创建数据文件夹"
else
  echo "launcher: not root, another user's folder not tried" >&2
fi
for mode in 777 775 757; do
  reset && mkdir -m "$mode" "$folder"
  refused "a folder of mode $mode" "$work/data" "允许其他用户写入"
  [ "$(stat -c %a "$folder")" = "$mode" ] || fail "mode $mode: the folder's mode was changed"
  [ -z "$(ls -A "$folder")" ] || fail "mode $mode: lists were copied into it"
done
# A link the user made to a folder of the user's own is fine.
reset && mkdir -m 700 "$work/elsewhere/mine" && ln -s "$work/elsewhere/mine" "$folder"
start "$work/data" "$folder"
seeded "$work/elsewhere/mine"

reset && echo "not a folder" >"$folder"
refused "a file at the folder's path" "$work/data" "不是一个文件夹"
reset
rm -f "$program"
refused "the program missing" "$work/data" "找不到程序"
cat >"$program" <<'STUB'
#!/bin/sh
{ pwd; echo "$#"; } >"$STAND_IN_RECORD"
STUB
chmod +x "$program"

# A folder that cannot be made (a read-only file system) and a full disk, on a small tmpfs in a
# mount namespace of the test's own.
if unshare --mount true 2>/dev/null; then
  mkdir -p "$work/small"
  # in_tmpfs OPTIONS SETUP COMMAND...: runs COMMAND with a tmpfs of OPTIONS on $work/small,
  # after the shell commands SETUP; leaves what the tmpfs holds afterwards in $work/left.
  in_tmpfs() {
    local options=$1 setup=$2
    shift 2
    unshare --mount sh -c 'mount --make-rprivate / && mount -t tmpfs -o "$1" tmpfs "$2" &&
      eval "$3" && shift 3 && { "$@"; rc=$?; find "$small" -name "*.ini*" >"$left"; exit $rc; }' \
      sh "$options" "$work/small" "$setup" "$@"
  }
  export small=$work/small left=$work/left
  refused "a read-only file system" "$work/small" "无法创建数据文件夹" in_tmpfs ro,size=64k :
  refused "a full disk" "$work/small" "无法把主机列表复制到" \
    in_tmpfs size=64k "mkdir -m 700 '$work/small/$name'; head -c 1M /dev/zero >'$work/small/fill' 2>/dev/null; true"
  [ ! -s "$work/left" ] || fail "a full disk: a list cut short was left: $(cat "$work/left")"
  unset small left
else
  echo "launcher: no mount namespace, read-only and full disks not tried" >&2
fi

if [ "$failures" -ne 0 ]; then
  echo "launcher: $failures failures" >&2
  exit 1
fi
echo "launcher: all checks passed"
