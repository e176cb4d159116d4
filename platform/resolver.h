#pragma once
#include <optional>
#include <string>

#include "platform/ipv4_address.h"

namespace platform {

// Resolves a dotted address or a host name to its first IPv4 address; nothing when nothing
// resolves. Safe to call from many threads at once.
std::optional<Ipv4Address> ResolveIPv4(const std::string& host);

}  // namespace platform
