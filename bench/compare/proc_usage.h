#pragma once
#include <sys/types.h>

// What a process has used so far; for the benchmark's cost figures.
namespace bench {

struct ProcUsage {
    bool ok = false;
    double cpuSeconds = 0;  // user + system, all threads
    long switches = 0;      // context switches, voluntary or not, all threads
    long peakRssKiB = 0;    // VmHWM
};

// This process (all its threads), from getrusage and /proc/self.
ProcUsage ReadOwnUsage();
// Another single-threaded process, from /proc.
ProcUsage ReadProcessUsage(pid_t pid);

}  // namespace bench
