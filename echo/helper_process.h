#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "echo/echo_service.h"

// Starting the echo helper program and reading its greeting.
namespace platform::echo {

// A helper that has started and said it is ready: its process and our end of the socket pair
// that is its standard input and output. The receiver owns both descriptors.
struct StartedHelper {
    pid_t pid = -1;
    int pidfd = -1;  // -1 where the kernel has no process descriptors
    int fd = -1;
    std::string mode;            // "raw" or "dgram"
    uint32_t receiveBuffer = 0;  // each helper socket's, in bytes
    std::string rest;            // what it wrote after its greeting, not yet read
};

// Starts the helper at `path` with one end of a socket pair as its standard input and output
// and nothing else inherited, then waits for its greeting. On failure it is ended and reaped,
// and `status.failure` and `status.detail` say why.
std::optional<StartedHelper> StartHelperProcess(const std::string& path, EchoServiceStatus& status);

}  // namespace platform::echo
