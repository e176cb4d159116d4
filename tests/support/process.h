#pragma once
// Signals to other processes. kill() with 0 or a negative id reaches a whole process group,
// and kill(-1, ...) as root every process of the machine, while the echo service reports a
// missing helper as -1: every test sends its signals through here, which refuses such ids.
#include <sys/types.h>

namespace support {

// Sends `signal` to the one process `pid`. Refuses pid <= 0 (writes why on standard error and
// sends nothing); false then and when kill() fails. Callers assert on the result.
[[nodiscard]] bool SignalProcess(pid_t pid, int signal);

}  // namespace support
