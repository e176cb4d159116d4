#include "proc_usage.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

ProcUsage ReadProcUsage(pid_t pid) {
    ProcUsage usage;
    const std::string dir = pid == 0 ? "/proc/self/" : "/proc/" + std::to_string(pid) + "/";
    std::ifstream statFile(dir + "stat");
    std::stringstream stat;
    stat << statFile.rdbuf();
    const std::string text = stat.str();
    // The command name may hold spaces and parentheses; the fields start after the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return usage;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 (state) to 15 (stime); utime is field 14.
    if (std::sscanf(text.c_str() + close + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2) {
        return usage;
    }
    usage.cpuSeconds =
        static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status(dir + "status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) usage.peakRssKiB = std::atol(line.c_str() + 6);
        if (line.rfind("VmRSS:", 0) == 0) usage.rssKiB = std::atol(line.c_str() + 6);
    }
    usage.ok = true;
    return usage;
}

}  // namespace bench
