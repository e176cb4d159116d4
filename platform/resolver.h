#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Resolves a dotted address or a host name to its first IPv4 address, in network byte order
// as it lies in memory. Safe to call from many threads at once. False when nothing resolves.
bool ResolveIPv4(const std::string& host, uint32_t* address);

}  // namespace platform
