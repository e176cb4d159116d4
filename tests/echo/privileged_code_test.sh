#!/usr/bin/env bash
# Only the helper may hold privilege, and only one file of it does privileged work: this test
# fails when ICMP sockets, capabilities or user switching appear anywhere else in the product's
# sources, when the window program carries the helper's code or calls that open sockets or
# change privilege, and when the helper could start another program. A binary that is missing
# or that nm cannot read fails it too: a check of nothing must not pass.
#   privileged_code_test.sh SOURCE_DIR HELPER PROGRAM|--no-program
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 SOURCE_DIR HELPER PROGRAM|--no-program" >&2; exit 2; }
src=$1 helper=$2 program=$3
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# icmp_socket.cpp opens the sockets and drops privilege; syscall_filter.cpp names the calls it
# forbids. Tests, benchmarks and the lab are not shipped and are not searched.
allowed="echohelper/icmp_socket.cpp echohelper/syscall_filter.cpp"
pattern='SOCK_RAW|IPPROTO_ICMP|capset|capget|PR_CAP|SECBIT_|setresuid|setresgid|setgroups|SO_RCVBUFFORCE|SO_ATTACH_FILTER'
cd "$src"
for dir in app ui probe measure platform echo echohelper; do
  [ -d "$dir" ] || fail "source folder $dir is missing: nothing to search"
done
# grep: 0 found, 1 none found, 2 an error (which fails here).
status=0
matches=$(grep -rlE "$pattern" app ui probe measure platform echo echohelper) || status=$?
[ "$status" -le 1 ] || fail "grep could not search the sources (status $status)"
grep -q 'SOCK_RAW' echohelper/icmp_socket.cpp || fail "the search pattern no longer finds the helper's raw socket"
for file in $matches; do
  case " $allowed " in
    *" $file "*) ;;
    *) fail "$file: $(grep -nE "$pattern" "$file" | head -3 | tr '\n' ' ')" ;;
  esac
done

forbidden_in() {  # FILE WHAT NAMES...
  local file=$1 what=$2 names found
  shift 2
  [ -f "$file" ] || { fail "$file does not exist"; return 0; }
  names=$(nm -D --undefined-only "$file" | awk '{ sub(/@.*/, "", $2); print $2 }') ||
    { fail "nm could not read the imports of $file"; return 0; }
  [ -n "$names" ] || { fail "$file imports nothing: stripped or not a dynamic program"; return 0; }
  found=$(printf '%s\n' "$names" | grep -xE "$(echo "$@" | tr ' ' '|')" | tr '\n' ' ') || true
  [ -z "$found" ] || fail "$(basename "$file") calls $what: $found"
}

forbidden_in "$helper" "programs into being" execve execv execvp execvpe execl fexecve fork vfork \
  posix_spawn posix_spawnp system popen dlopen
if [ "$program" = --no-program ]; then
  echo "the window program is not part of this build (BUILD_UI=OFF): its checks are not run"
else
  forbidden_in "$program" "sockets or privilege changes" socket sendto sendmsg recvmsg recvfrom \
    capset capget setuid seteuid setresuid setgid setegid setresgid setgroups
  if symbols=$(nm -C "$program"); then
    if printf '%s\n' "$symbols" | grep -q 'echohelper::'; then
      fail "$(basename "$program") carries the helper's code"
    fi
  else
    fail "nm could not read the symbols of $program"
  fi
fi
[ "$failed" = 0 ] && echo "privileged code stays in the helper's socket file"
exit "$failed"
