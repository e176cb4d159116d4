#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The packets the lab's hosts and routers send, built byte by byte: IPv4 headers, echo replies
// and ICMP errors that quote the request. Addresses are IPv4 in network byte order.
namespace lab {

// An echo request read from the TUN device, taken apart.
struct EchoRequestPacket {
    uint32_t source = 0;
    uint32_t destination = 0;
    std::span<const uint8_t> whole;  // up to the IP total length
    std::span<const uint8_t> icmp;
};
// Nothing for anything but a well-formed IPv4 ICMP echo request.
std::optional<EchoRequestPacket> ParseEchoRequest(std::span<const uint8_t> packet);

// Writes the Internet checksum of bytes [from, to) at `at` (two bytes, big-endian).
void PutChecksum(std::vector<uint8_t>& bytes, size_t at, size_t from, size_t to);

// The ICMP part of the reply to the echo request `icmp`, checksum filled in.
std::vector<uint8_t> ReplyIcmp(std::span<const uint8_t> icmp);

// Building blocks, also used by the tests.
std::vector<uint8_t> BuildIpPacket(uint32_t source, uint32_t destination, uint8_t ttl,
                                   std::span<const uint8_t> icmp);
std::vector<uint8_t> BuildEchoReply(std::span<const uint8_t> request, uint8_t ttl);
std::vector<uint8_t> BuildError(std::span<const uint8_t> request, uint32_t router, uint8_t type,
                                uint8_t code, uint8_t ttl, uint32_t quoteBytes);

}  // namespace lab
