#include "platform/resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {

std::optional<Ipv4Address> ResolveIPv4(const std::string& host) {
    if (host.empty() || host.find('\0') != std::string::npos) return std::nullopt;
    // A dotted quad is its own address, as getaddrinfo would give it; this spares every probe
    // of the name-service machinery and its allocations. Other forms take the full way.
    if (std::optional<Ipv4Address> dotted = Ipv4Address::Parse(host)) return dotted;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address instead of one per socket type
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return std::nullopt;
    std::optional<Ipv4Address> found;
    for (const addrinfo* ai = result; ai && !found; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in;
            std::memcpy(&in, ai->ai_addr, sizeof in);
            found = Ipv4Address::FromNetworkOrder(in.sin_addr.s_addr);
        }
    }
    freeaddrinfo(result);
    return found;
}

}  // namespace platform
