/*
 * Takes apart incoming echo requests and builds the lab's outgoing IPv4 packets byte by byte.
 * ParseEchoRequest returns spans into the caller's buffer, so its result is valid only while that
 * buffer lives. BuildEchoReply and BuildError both parse the raw request again, assemble the ICMP
 * body, and wrap it with BuildIpPacket. PutChecksum clears its own two bytes before summing, so
 * every checksum is taken over a header whose checksum field is zero.
 */
#include "lab_packets.h"

#include <algorithm>
#include <cstring>

#include "icmp_packet.h"

namespace lab {

using echohelper::kIcmpHeaderSize;
using echohelper::kIpHeaderMin;

std::optional<EchoRequestPacket> ParseEchoRequest(std::span<const uint8_t> p) {
    // Rejects anything shorter than a minimal IP header, anything not version 4, and anything
    // whose protocol byte is not 1 (ICMP).
    if (p.size() < kIpHeaderMin || (p[0] >> 4) != 4 || p[9] != 1) return std::nullopt;
    size_t ihl = static_cast<size_t>(p[0] & 0x0f) * 4;
    size_t total = static_cast<size_t>(p[2] << 8 | p[3]);
    // The total length must cover the IP header plus the ICMP header and must fit in what was
    // read. Bytes past the total length, such as padding, are cut off by the subspans below.
    if (ihl < kIpHeaderMin || total < ihl + kIcmpHeaderSize || total > p.size()) {
        return std::nullopt;
    }
    EchoRequestPacket r;
    std::memcpy(&r.source, &p[12], 4);
    std::memcpy(&r.destination, &p[16], 4);
    r.whole = p.subspan(0, total);
    r.icmp = p.subspan(ihl, total - ihl);
    // Only an echo request with code 0 passes.
    if (r.icmp[0] != echohelper::kEchoRequest || r.icmp[1] != 0) return std::nullopt;
    return r;
}

void PutChecksum(std::vector<uint8_t>& bytes, size_t at, size_t from, size_t to) {
    // The field is zeroed first because the checksum is defined over the bytes with that field set
    // to zero.
    bytes[at] = bytes[at + 1] = 0;
    uint16_t sum = echohelper::InternetChecksum(std::span(bytes).subspan(from, to - from));
    bytes[at] = static_cast<uint8_t>(sum >> 8);
    bytes[at + 1] = static_cast<uint8_t>(sum);
}

std::vector<uint8_t> ReplyIcmp(std::span<const uint8_t> icmp) {
    std::vector<uint8_t> out(icmp.begin(), icmp.end());
    // Copying the request keeps its identifier, sequence number and data. Only the type changes,
    // and the checksum is then recomputed over the whole ICMP message.
    out[0] = echohelper::kEchoReply;
    PutChecksum(out, 2, 0, out.size());
    return out;
}

std::vector<uint8_t> BuildIpPacket(uint32_t source, uint32_t destination, uint8_t ttl,
                                   std::span<const uint8_t> icmp) {
    // Every packet built in the process takes the next IP identification from this one counter,
    // which wraps after 65535.
    static uint16_t nextId = 1;
    std::vector<uint8_t> p(kIpHeaderMin + icmp.size());
    size_t total = p.size();
    // Version 4 with a 5-word (20-byte) header and no options; TOS, flags and fragment offset stay
    // zero.
    p[0] = 0x45;
    p[2] = static_cast<uint8_t>(total >> 8);
    p[3] = static_cast<uint8_t>(total);
    uint16_t id = nextId++;
    p[4] = static_cast<uint8_t>(id >> 8);
    p[5] = static_cast<uint8_t>(id);
    p[8] = ttl;
    p[9] = 1;
    std::memcpy(&p[12], &source, 4);
    std::memcpy(&p[16], &destination, 4);
    // The header checksum covers only the 20 header bytes and is computed before the ICMP part is
    // copied in.
    PutChecksum(p, 10, 0, kIpHeaderMin);
    std::copy(icmp.begin(), icmp.end(), p.begin() + kIpHeaderMin);
    return p;
}

std::vector<uint8_t> BuildEchoReply(std::span<const uint8_t> request, uint8_t ttl) {
    auto r = ParseEchoRequest(request);
    if (!r) return {};
    return BuildIpPacket(r->destination, r->source, ttl, ReplyIcmp(r->icmp));
}

std::vector<uint8_t> BuildError(std::span<const uint8_t> request, uint32_t router, uint8_t type,
                                uint8_t code, uint8_t ttl, uint32_t quoteBytes) {
    auto r = ParseEchoRequest(request);
    if (!r) return {};
    // The parse keeps no IHL, so the header length is recovered as the whole packet minus its ICMP
    // part.
    size_t ihl = r->whole.size() - r->icmp.size();
    // Quotes the full IP header plus at most quoteBytes of ICMP. For example, a 20-byte header, 64
    // ICMP bytes and quoteBytes 8 give 28 quoted bytes.
    size_t quoted = ihl + std::min<size_t>(quoteBytes, r->icmp.size());
    std::vector<uint8_t> icmp(kIcmpHeaderSize + quoted);
    icmp[0] = type;
    icmp[1] = code;
    std::copy(r->whole.begin(), r->whole.begin() + static_cast<ptrdiff_t>(quoted),
              icmp.begin() + kIcmpHeaderSize);
    PutChecksum(icmp, 2, 0, icmp.size());
    return BuildIpPacket(router, r->source, ttl, icmp);
}

}  // namespace lab
