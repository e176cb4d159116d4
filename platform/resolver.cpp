#include "platform/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {

bool ResolveIPv4(const std::string& host, uint32_t* address) {
    if (host.empty() || host.find('\0') != std::string::npos) return false;
    // A dotted quad is its own address, as getaddrinfo would give it; this spares every probe
    // of the name-service machinery and its allocations. Other forms take the full way.
    in_addr dotted;
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        if (address) *address = dotted.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address instead of one per socket type
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
    bool found = false;
    for (const addrinfo* ai = result; ai && !found; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in;
            std::memcpy(&in, ai->ai_addr, sizeof in);
            if (address) *address = in.sin_addr.s_addr;
            found = true;
        }
    }
    freeaddrinfo(result);
    return found;
}

}  // namespace platform
