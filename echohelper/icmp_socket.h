#pragma once
#include <cstdint>
#include <string>

namespace echohelper {

enum class SocketKind { kDatagram, kRaw };

struct IcmpSocket {
    int fd = -1;
    SocketKind kind = SocketKind::kDatagram;
    uint16_t id = 0;  // raw: the identifier we put in requests; datagram: the kernel's (port)
    // When fd < 0: "permission" when neither kind was allowed, "error" otherwise, and why.
    std::string failCode;
    std::string reason;
};

// Opens the one ICMP socket: a datagram ICMP socket when ping_group_range admits us, otherwise
// a raw one (CAP_NET_RAW, raised from the permitted set of a file capability if need be).
// The socket is non-blocking and set up for receiving (TTL, error queue, filters, buffers).
IcmpSocket OpenIcmpSocket();

// Gives up every capability for good: ambient and (where allowed) bounding sets cleared,
// securebits locked, root switched to nobody, capability sets emptied, no-new-privileges.
// Returns an empty string on success, else what failed.
std::string DropPrivileges();

}  // namespace echohelper
