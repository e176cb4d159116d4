/*
 * Reads a process's CPU time, context switches and peak resident set from the kernel. ReadOwnUsage
 * takes CPU seconds and switch counts for the whole process from getrusage, and only the VmHWM
 * peak from /proc/self/status. ReadProcessUsage parses utime and stime from /proc/<pid>/stat, and
 * both the peak and the switches from /proc/<pid>/status. When the first source can't be read,
 * either function returns a ProcUsage with ok still false and the other fields zero.
 */
#include "proc_usage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

namespace {

// Adds what /proc/<pid>/status says: peak resident set and, when asked, context switches.
void ReadStatus(const std::string& dir, ProcUsage& usage, bool switches) {
    std::ifstream status(dir + "status");
    std::string line;
    while (std::getline(status, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        // atol skips the spaces after the colon and stops at the unit, so "VmHWM:    5120 kB"
        // gives 5120.
        const long value = std::atol(line.c_str() + colon + 1);
        if (key == "VmHWM") usage.peakRssKiB = value;
        // Only for another process; for this one the switches already come from getrusage, and
        // adding them again would count them twice.
        if (switches && (key == "voluntary_ctxt_switches" || key == "nonvoluntary_ctxt_switches")) {
            usage.switches += value;
        }
    }
}

}  // namespace

ProcUsage ReadOwnUsage() {
    ProcUsage usage;
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0) return usage;
    usage.cpuSeconds = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                       static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    usage.switches = u.ru_nvcsw + u.ru_nivcsw;
    ReadStatus("/proc/self/", usage, false);
    usage.ok = true;
    return usage;
}

ProcUsage ReadProcessUsage(pid_t pid) {
    ProcUsage usage;
    const std::string dir = "/proc/" + std::to_string(pid) + "/";
    std::ifstream statFile(dir + "stat");
    std::stringstream stat;
    stat << statFile.rdbuf();
    const std::string text = stat.str();
    // The command name may hold spaces and parentheses; the fields start after the last ')'.
    const auto close = text.rfind(')');
    if (pid <= 0 || close == std::string::npos) return usage;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 (state) to 15; utime and stime are 14 and 15.
    if (std::sscanf(text.c_str() + close + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2) {
        return usage;
    }
    // The fields are in clock ticks. At 100 ticks a second, utime 180 plus stime 70 gives 2.5
    // seconds.
    usage.cpuSeconds =
        static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    ReadStatus(dir, usage, true);
    usage.ok = true;
    return usage;
}

}  // namespace bench
