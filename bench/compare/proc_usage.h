#pragma once
#include <sys/types.h>

#include <string>

// What a process has used so far, read from /proc; for the benchmark's cost figures.
namespace bench {

struct ProcUsage {
    bool ok = false;
    double cpuSeconds = 0;  // user + system, all threads
    long peakRssKiB = 0;    // VmHWM
    long rssKiB = 0;        // VmRSS
};

// `pid` 0 means this process.
ProcUsage ReadProcUsage(pid_t pid);

}  // namespace bench
