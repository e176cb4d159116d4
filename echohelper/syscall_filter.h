#pragma once
#include <span>
#include <string>

#include "start_failure.h"

namespace echohelper {

// Confines the process for good to the system calls the serving loop makes (reading requests,
// writing answers, sending and receiving on the `icmpSockets` only, waiting, the clock, memory);
// any other call kills the whole process. Call it after the socket is open, privileges are
// dropped and the loop is set up.
[[nodiscard]] StartOutcome InstallSyscallFilter(std::span<const int> icmpSockets);

}  // namespace echohelper
