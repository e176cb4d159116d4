// Whatever arrives on the ICMP socket comes from the network: decoding must never read past
// the packet or take a packet for an answer that does not quote our probe.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "icmp_packet.h"

using namespace echohelper;

namespace {

bool Inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);

    if (auto event = ParseRawPacket(bytes)) {
        Require(Inside(event->data, bytes));
        if (event->kind == IcmpEvent::Kind::kEchoReply) Require(event->type == kEchoReply);
        if (event->kind == IcmpEvent::Kind::kError) Require(IsReportedError(event->type));
        // Only a packet that carries the probe's own key and data may answer it.
        const std::vector<uint8_t> payload(32, 0xAA);
        ProbeKey key{event->id, event->seq, event->target, payload};
        if (Answers(*event, key) && event->kind == IcmpEvent::Kind::kEchoReply) {
            Require(event->data.size() == payload.size());
        }
        ProbeKey other{static_cast<uint16_t>(event->id + 1), event->seq, event->target, payload};
        Require(!Answers(*event, other));
    }

    if (size >= 6) {
        uint32_t address = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                           uint32_t{data[3]} << 24;
        auto rest = bytes.subspan(6);
        if (auto reply = ParseDatagramReply(rest, address, data[4])) {
            Require(Inside(reply->data, rest));
        }
        if (auto error = ParseDatagramError(rest, address, data[4], data[5], address, 64)) {
            Require(Inside(error->data, rest));
        }
    }
    return 0;
}
