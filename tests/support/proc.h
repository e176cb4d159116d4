#pragma once
// Readers of /proc, for the figures tests and benchmarks watch.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace support {

// The value of `name` in /proc/PID/status, blanks at its start removed ("(missing)" when the
// file or the field is not there). PID 0 means this process.
std::string StatusField(pid_t pid, const std::string& name);

// A /proc/PID/status size in KiB ("VmRSS", "VmHWM", ...); -1 when it cannot be read.
long StatusKib(pid_t pid, const std::string& name);

// Threads and open file descriptors of this process (the second counts the one reading it).
long ThreadCount();
long FdCount();

// Resident and peak resident memory of this process, in KiB; -1 when unknown.
long ResidentKib();
long PeakResidentKib();

// User plus system CPU time of process PID in seconds, from /proc/PID/stat; negative when it
// cannot be read.
double CpuSeconds(pid_t pid);

// Packets sent by network device `device` of this process's namespace (/proc/self/net/dev).
uint64_t DevicePacketsSent(const std::string& device);

}  // namespace support
