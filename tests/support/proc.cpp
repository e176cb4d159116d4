/*
 * Reads process figures from /proc as text. ProcDir maps a pid to its folder, StatusField scans
 * the status file for a "Name:" line, and StatusKib turns that value into a number. CountEntries
 * counts a folder's entries, CpuSeconds parses the stat line and DevicePacketsSent scans net/dev.
 * No reader throws: an unreadable file gives "(missing)" or -1, and counts and packets give 0.
 */
#include "tests/support/proc.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace support {
namespace {

std::string ProcDir(pid_t pid) {
    // For example pid 0 gives "/proc/self/" and pid 42 gives "/proc/42/".
    return pid == 0 ? "/proc/self/" : "/proc/" + std::to_string(pid) + "/";
}

long CountEntries(const std::string& dir) {
    long n = 0;
    std::error_code ec;
    // The error_code overloads end the loop on the first error instead of throwing, so a folder
    // that cannot be opened counts 0.
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++n;
    }
    return n;
}

}  // namespace

std::string StatusField(pid_t pid, const std::string& name) {
    std::ifstream in(ProcDir(pid) + "status");
    std::string line;
    while (std::getline(in, line)) {
        // rfind from position 0 tests for a prefix; including the colon keeps "VmRSS" from
        // matching a line whose name only starts with it.
        if (line.rfind(name + ":", 0) == 0) {
            std::string value = line.substr(name.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    }
    return "(missing)";
}

long StatusKib(pid_t pid, const std::string& name) {
    const std::string value = StatusField(pid, name);
    if (value == "(missing)") return -1;
    // atol reads the leading digits and stops at the unit, e.g. "2048 kB" gives 2048.
    return std::atol(value.c_str());
}

long ThreadCount() { return CountEntries("/proc/self/task"); }
long FdCount() { return CountEntries("/proc/self/fd"); }
long ResidentKib() { return StatusKib(0, "VmRSS"); }
long PeakResidentKib() { return StatusKib(0, "VmHWM"); }

double CpuSeconds(pid_t pid) {
    std::ifstream in(ProcDir(pid) + "stat");
    std::string all;
    if (!std::getline(in, all)) return -1;
    // The command name may hold blanks and parentheses: the fields start after the last ')'.
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    // close + 2 steps over the ')' and the blank after it, so the first field read is field 3, the
    // state; utime and stime are then fields 14 and 15.
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    // A line with fewer than 15 fields leaves the stream failed.
    if (!fields) return -1;
    // Ticks to seconds: e.g. 250 user plus 50 system ticks at 100 ticks per second give 3.0.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

uint64_t DevicePacketsSent(const std::string& device) {
    std::ifstream in("/proc/self/net/dev");
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // net/dev pads interface names with leading blanks, so these are stripped before
        // comparing.
        name.erase(0, name.find_first_not_of(' '));
        if (name != device) continue;
        std::istringstream fields(line.substr(colon + 1));
        uint64_t value = 0;
        for (int i = 0; i <= 9; ++i) fields >> value;  // transmitted packets: the 10th
        return value;
    }
    // A device that is not listed reads as 0 packets.
    return 0;
}

}  // namespace support
