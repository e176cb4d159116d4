#pragma once
#include <linux/filter.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "start_failure.h"

namespace echohelper {

enum class SocketKind { kDatagram, kRaw };

struct IcmpSocket {
    int fd = -1;
    SocketKind kind = SocketKind::kDatagram;
    uint16_t id = 0;        // raw: the identifier we put in requests; datagram: the kernel's (port)
    int receiveBuffer = 0;  // bytes, as the kernel granted them (SO_RCVBUF read back)
    Failure<StartFailure> failure;  // when fd < 0: OpenFailKind's kind for it, and why
};

// Opens the first ICMP socket: a datagram ICMP socket when ping_group_range admits us,
// otherwise a raw one (CAP_NET_RAW, raised from the permitted set of a file capability if need
// be). The socket is non-blocking and set up for receiving (TTL, error queue, filters, buffers).
IcmpSocket OpenIcmpSocket();

// The kind of a failure to open either kind of socket, from the two errors: a permission when a
// right is missing (what one kind lacks, the other may not even offer), unsupported when the
// system offers neither kind (a kernel without IPv4, or a sandbox that denies the address
// family), an error otherwise.
StartFailure OpenFailKind(int datagramError, int rawError);

// Replies that arrive while the helper is off the CPU wait in the receive buffer of the socket
// their probe went out on, and an unprivileged helper gets only net.core.rmem_max for each
// socket (about 500 small replies with Debian's default). So probes are spread over several
// sockets, each with its own identifier, until together they hold kBurstReplyRoom bytes.
inline constexpr int kBurstReplyRoom = 3 << 20;  // the replies to 2000 probes twice over
inline constexpr size_t kMaxIcmpSockets = 8;

// Opens further sockets of the first one's kind, with identifiers of their own, while the
// buffers of `sockets` hold less than kBurstReplyRoom together; `sockets` starts with the
// first. Stops quietly at the first that cannot be opened: fewer sockets only mean less room.
void AddBurstSockets(std::vector<IcmpSocket>& sockets);

// The raw socket's kernel filter: echo replies carrying `id`, and ICMP errors (destination
// unreachable, time exceeded, parameter problem) quoting an IPv4 echo request carrying `id`.
// Everything else stays in the kernel. Exposed for tests.
std::vector<sock_filter> EchoFilter(uint16_t id);

// Gives up every capability for good: ambient and (where allowed) bounding sets cleared,
// securebits locked, root switched to nobody, capability sets emptied, no-new-privileges.
[[nodiscard]] StartOutcome DropPrivileges();

}  // namespace echohelper
