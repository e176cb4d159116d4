#!/bin/sh
# Only the helper may hold privilege, and only one file of it does privileged work: this test
# fails when ICMP sockets, capabilities or user switching appear anywhere else in the product's
# sources, when the window program carries the helper's code or calls that open sockets or
# change privilege, and when the helper could start another program.
#   privileged_code_test.sh SOURCE_DIR HELPER [PROGRAM]
set -eu
src=$1 helper=$2 program=${3:-}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# icmp_socket.cpp opens the sockets and drops privilege; syscall_filter.cpp names the calls it
# forbids. Tests, benchmarks and the lab are not shipped and are not searched.
allowed="echohelper/icmp_socket.cpp echohelper/syscall_filter.cpp"
pattern='SOCK_RAW|IPPROTO_ICMP|capset|capget|PR_CAP|SECBIT_|setresuid|setresgid|setgroups|SO_RCVBUFFORCE|SO_ATTACH_FILTER'
cd "$src"
for file in $(grep -rlE "$pattern" app ui probe measure platform echohelper || true); do
  case " $allowed " in
    *" $file "*) ;;
    *) fail "$file: $(grep -nE "$pattern" "$file" | head -3 | tr '\n' ' ')" ;;
  esac
done

imports() { nm -D --undefined-only "$1" | awk '{ sub(/@.*/, "", $2); print $2 }'; }
forbidden_in() {  # FILE WHAT NAMES...
  file=$1 what=$2
  shift 2
  found=$(imports "$file" | grep -xE "$(echo "$@" | tr ' ' '|')" | tr '\n' ' ' || true)
  [ -z "$found" ] || fail "$(basename "$file") calls $what: $found"
}

forbidden_in "$helper" "programs into being" execve execv execvp execvpe execl fexecve fork vfork \
  posix_spawn posix_spawnp system popen dlopen
if [ -n "$program" ]; then
  forbidden_in "$program" "sockets or privilege changes" socket sendto sendmsg recvmsg recvfrom \
    capset capget setuid seteuid setresuid setgid setegid setresgid setgroups
  if nm -C "$program" | grep -q 'echohelper::'; then
    fail "$(basename "$program") carries the helper's code"
  fi
fi
[ "$failed" = 0 ] && echo "privileged code stays in the helper's socket file"
exit "$failed"
