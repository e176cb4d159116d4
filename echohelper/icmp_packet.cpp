/*
 * Builds ICMP echo requests and turns what raw and datagram ICMP sockets receive into IcmpEvents,
 * which Answers then matches against a probe's key. A raw packet carries its IP header, so
 * ParseRawPacket checks that header and both checksums itself. Datagram replies and error-queue
 * entries arrive as bare ICMP, with addresses passed in separately. An error counts only if
 * IsReportedError accepts its type and it quotes an echo request, whose identifier, sequence and
 * data become the event's. Multi-byte fields are read big-endian, while addresses are copied raw
 * and stay in network order.
 */
#include "icmp_packet.h"

#include <algorithm>
#include <cstring>

namespace echohelper {
namespace {

// Big-endian: the bytes 0x12 0x34 give 0x1234.
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t LoadAddress(const uint8_t* p) {
    uint32_t a;
    std::memcpy(&a, p, 4);
    return a;
}

// Reads identifier, sequence and data from an ICMP echo message of type `type` (reply or, when
// quoted in an error, request).
bool ReadEcho(std::span<const uint8_t> icmp, uint8_t type, IcmpEvent& event) {
    // The code must be 0; the data is whatever follows the 8-byte header, possibly nothing.
    if (icmp.size() < kIcmpHeaderSize || icmp[0] != type || icmp[1] != 0) return false;
    event.id = Load16(&icmp[4]);
    event.seq = Load16(&icmp[6]);
    event.data = icmp.subspan(kIcmpHeaderSize);
    return true;
}

// Quoted echo request inside an ICMP error: IP header (checked for shape, not checksum, since
// routers quote it as they saw it) followed by at least the 8 ICMP header bytes.
std::optional<IcmpEvent> ParseQuote(std::span<const uint8_t> quote, IcmpEvent event) {
    if (quote.size() < kIpHeaderMin) return std::nullopt;
    const uint8_t* ip = quote.data();
    // IHL counts 32-bit words: a first byte of 0x45 means version 4 with 5 words, so 20 bytes.
    size_t ihl = static_cast<size_t>(ip[0] & 0x0f) * 4;
    // Byte 9 is the protocol, and it must be 1 (ICMP).
    if ((ip[0] >> 4) != 4 || ihl < kIpHeaderMin || ip[9] != 1) return std::nullopt;
    if (quote.size() < ihl || !ReadEcho(quote.subspan(ihl), kEchoRequest, event)) {
        return std::nullopt;
    }
    // The quoted header's destination is where the probe went.
    event.target = LoadAddress(ip + 16);
    return event;
}

}  // namespace

uint16_t InternetChecksum(std::span<const uint8_t> bytes) {
    uint64_t sum = 0;
    size_t i = 0;
    // Byte pairs are added as big-endian words into a 64-bit sum, so no carry is lost before
    // folding.
    for (; i + 1 < bytes.size(); i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (i < bytes.size()) sum += static_cast<uint32_t>(bytes[i] << 8);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    // Over bytes that include a correct checksum, the folded sum is 0xffff, so this returns 0.
    return static_cast<uint16_t>(~sum & 0xffff);
}

std::vector<uint8_t> BuildEchoRequest(uint16_t id, uint16_t seq, std::span<const uint8_t> data) {
    // Zero-filled, so the checksum bytes 2 and 3 are 0 while the sum is taken, as the checksum
    // requires.
    std::vector<uint8_t> packet(kIcmpHeaderSize + data.size());
    packet[0] = kEchoRequest;
    packet[1] = 0;
    packet[4] = static_cast<uint8_t>(id >> 8);
    packet[5] = static_cast<uint8_t>(id);
    packet[6] = static_cast<uint8_t>(seq >> 8);
    packet[7] = static_cast<uint8_t>(seq);
    std::copy(data.begin(), data.end(), packet.begin() + kIcmpHeaderSize);
    uint16_t sum = InternetChecksum(packet);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);
    return packet;
}

bool IsReportedError(uint8_t type) {
    return type == kDestUnreachable || type == kTimeExceeded || type == kParameterProblem;
}

std::optional<IcmpEvent> ParseRawPacket(std::span<const uint8_t> packet) {
    if (packet.size() < kIpHeaderMin) return std::nullopt;
    const uint8_t* ip = packet.data();
    size_t ihl = static_cast<size_t>(ip[0] & 0x0f) * 4;
    // Bytes past the stated total length are ignored, and a total larger than what arrived is
    // rejected.
    size_t total = Load16(ip + 2);
    if ((ip[0] >> 4) != 4 || ihl < kIpHeaderMin || ip[9] != 1) return std::nullopt;
    if (total < ihl + kIcmpHeaderSize || total > packet.size()) return std::nullopt;
    if (InternetChecksum(packet.subspan(0, ihl)) != 0) return std::nullopt;
    auto icmp = packet.subspan(ihl, total - ihl);
    if (InternetChecksum(icmp) != 0) return std::nullopt;

    IcmpEvent event;
    event.from = LoadAddress(ip + 12);
    event.ttl = ip[8];
    event.type = icmp[0];
    event.code = icmp[1];
    if (event.type == kEchoReply) {
        event.kind = IcmpEvent::Kind::kEchoReply;
        // For a reply, the probed address is its sender; Answers checks both.
        event.target = event.from;
        if (!ReadEcho(icmp, kEchoReply, event)) return std::nullopt;
        return event;
    }
    if (!IsReportedError(event.type)) return std::nullopt;
    event.kind = IcmpEvent::Kind::kError;
    // The quoted IP header begins after the error's own 8-byte ICMP header.
    return ParseQuote(icmp.subspan(kIcmpHeaderSize), event);
}

std::optional<IcmpEvent> ParseDatagramReply(std::span<const uint8_t> icmp, uint32_t from,
                                            uint8_t ttl) {
    IcmpEvent event;
    event.kind = IcmpEvent::Kind::kEchoReply;
    event.from = from;
    event.target = from;
    event.ttl = ttl;
    if (!ReadEcho(icmp, kEchoReply, event)) return std::nullopt;
    return event;
}

std::optional<IcmpEvent> ParseDatagramError(std::span<const uint8_t> quotedIcmp, uint32_t target,
                                            uint8_t type, uint8_t code, uint32_t offender,
                                            uint8_t ttl) {
    IcmpEvent event;
    event.kind = IcmpEvent::Kind::kError;
    event.from = offender;
    event.target = target;
    event.type = type;
    event.code = code;
    event.ttl = ttl;
    if (!IsReportedError(type) || !ReadEcho(quotedIcmp, kEchoRequest, event)) {
        return std::nullopt;
    }
    return event;
}

bool Answers(const IcmpEvent& event, const ProbeKey& probe) {
    // Identifier, sequence and target must agree before any data is compared.
    if (event.seq != probe.seq || event.id != probe.id || event.target != probe.target) {
        return false;
    }
    if (event.kind == IcmpEvent::Kind::kEchoReply) {
        return event.from == probe.target && event.data.size() == probe.payload.size() &&
               std::equal(event.data.begin(), event.data.end(), probe.payload.begin());
    }
    // An error may quote only part of the payload, so only the shorter length is compared; a quote
    // with no data matches on identifier, sequence and target alone.
    size_t n = std::min(event.data.size(), probe.payload.size());
    return std::equal(event.data.begin(), event.data.begin() + static_cast<ptrdiff_t>(n),
                      probe.payload.begin());
}

}  // namespace echohelper
