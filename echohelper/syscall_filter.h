#pragma once
#include <span>
#include <string>

namespace echohelper {

// Confines the process for good to the system calls the serving loop makes (reading requests,
// writing answers, sending and receiving on the `icmpSockets` only, waiting, the clock, memory);
// any other call kills the whole process. Call it after the socket is open, privileges are
// dropped and the loop is set up. Returns an empty string on success, else what failed.
std::string InstallSyscallFilter(std::span<const int> icmpSockets);

}  // namespace echohelper
