/*
 * Sends a signal to exactly one process. Pids at or below zero are refused before kill() is
 * called. Refusals and kill() failures are both written to standard error, the latter with the
 * errno text, and both return false.
 */
#include "tests/support/process.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace support {

bool SignalProcess(pid_t pid, int signal) {
    if (pid <= 0) {
        std::fprintf(stderr,
                     "SignalProcess: refused to send signal %d to process id %d, which would "
                     "reach more than one process\n",
                     signal, static_cast<int>(pid));
        return false;
    }
    if (kill(pid, signal) != 0) {
        std::fprintf(stderr, "SignalProcess: kill(%d, %d): %s\n", static_cast<int>(pid), signal,
                     std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace support
