#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// ICMP echo packets: building requests and reading what comes back. Pure functions on bytes,
// so that matching can be tested without a socket. Addresses are IPv4 in network byte order.
namespace echohelper {

inline constexpr uint8_t kEchoReply = 0;
inline constexpr uint8_t kDestUnreachable = 3;
inline constexpr uint8_t kEchoRequest = 8;
inline constexpr uint8_t kTimeExceeded = 11;
inline constexpr uint8_t kParameterProblem = 12;
inline constexpr size_t kIcmpHeaderSize = 8;
inline constexpr size_t kIpHeaderMin = 20;

// RFC 1071 one's complement sum; a packet whose stored checksum is right sums to 0.
uint16_t InternetChecksum(std::span<const uint8_t> bytes);

// Echo request: type 8, code 0, identifier, sequence, payload, checksum filled in.
// On a datagram socket the kernel rewrites the identifier and the checksum.
std::vector<uint8_t> BuildEchoRequest(uint16_t id, uint16_t seq, std::span<const uint8_t> data);

// Something that arrived about one of our probes (or claims to).
struct IcmpEvent {
    enum class Kind { kEchoReply, kError } kind = Kind::kEchoReply;
    uint16_t id = 0;
    uint16_t seq = 0;
    uint32_t from = 0;    // reply: its source; error: the router that sent it
    uint32_t target = 0;  // the address the probe went to (reply: same as from as claimed)
    uint8_t type = 0;     // ICMP type and code of the packet (error: of the error)
    uint8_t code = 0;
    uint8_t ttl = 0;
    std::span<const uint8_t> data;  // reply: the echoed data; error: quoted data after the
                                    // quoted ICMP header, possibly cut short
};

// A whole IPv4 packet as a raw ICMP socket receives it. Checks the IP header, lengths and the
// ICMP checksum; for errors, the quoted IP header and at least the 8 quoted ICMP bytes of an
// echo request. Returns nothing for anything else.
std::optional<IcmpEvent> ParseRawPacket(std::span<const uint8_t> packet);

// An ICMP message as a datagram ICMP socket receives it (no IP header; the kernel has checked
// the checksum). `from` and `ttl` come from the socket address and the IP_TTL control message.
std::optional<IcmpEvent> ParseDatagramReply(std::span<const uint8_t> icmp, uint32_t from,
                                            uint8_t ttl);

// An entry of a datagram socket's error queue: the quoted echo request, the original
// destination, and type, code, offender and TTL of the ICMP error.
std::optional<IcmpEvent> ParseDatagramError(std::span<const uint8_t> quotedIcmp, uint32_t target,
                                            uint8_t type, uint8_t code, uint32_t offender,
                                            uint8_t ttl);

bool IsReportedError(uint8_t type);

// What a probe in flight must match. On a datagram socket `id` is the kernel's identifier
// (the socket's port), which it writes into every request and quotes back in errors.
struct ProbeKey {
    uint16_t id = 0;
    uint16_t seq = 0;
    uint32_t target = 0;
    std::span<const uint8_t> payload;
};

// True when `event` answers the probe: an echo reply from the probed address carrying exactly
// the data sent, or an error quoting this probe (quoted data agreeing as far as it goes).
bool Answers(const IcmpEvent& event, const ProbeKey& probe);

}  // namespace echohelper
