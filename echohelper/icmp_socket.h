#pragma once
#include <linux/filter.h>

#include <cstdint>
#include <string>
#include <vector>

namespace echohelper {

enum class SocketKind { kDatagram, kRaw };

struct IcmpSocket {
    int fd = -1;
    SocketKind kind = SocketKind::kDatagram;
    uint16_t id = 0;        // raw: the identifier we put in requests; datagram: the kernel's (port)
    int receiveBuffer = 0;  // bytes, as the kernel granted them (SO_RCVBUF read back)
    // When fd < 0: "permission" when neither kind was allowed, "error" otherwise, and why.
    std::string failCode;
    std::string reason;
};

// Opens the one ICMP socket: a datagram ICMP socket when ping_group_range admits us, otherwise
// a raw one (CAP_NET_RAW, raised from the permitted set of a file capability if need be).
// The socket is non-blocking and set up for receiving (TTL, error queue, filters, buffers).
IcmpSocket OpenIcmpSocket();

// The raw socket's kernel filter: echo replies carrying `id`, and ICMP errors (destination
// unreachable, time exceeded, parameter problem) quoting an IPv4 echo request carrying `id`.
// Everything else stays in the kernel. Exposed for tests.
std::vector<sock_filter> EchoFilter(uint16_t id);

// Gives up every capability for good: ambient and (where allowed) bounding sets cleared,
// securebits locked, root switched to nobody, capability sets emptied, no-new-privileges.
// Returns an empty string on success, else what failed.
std::string DropPrivileges();

}  // namespace echohelper
