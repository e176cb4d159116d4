/*
 * Turns one echo request into a timed plan of packets from the host or router it reaches. Handle
 * looks up the destination's config line and passes requests whose TTL runs out on the configured
 * route to HandleHop. Otherwise it plans the decoys at decoyAtMs, then the real reply or ICMP
 * error with its duplicates, at the delay Decide picks. Each address keeps its own request count
 * and a random generator seeded on its first request from the line's seed XOR the address. It also
 * keeps the previous request, which the stale decoy replays.
 */
#include "responder_behaviour.h"

#include <arpa/inet.h>

#include <algorithm>

#include "icmp_packet.h"
#include "lab_packets.h"

namespace lab {
namespace {

using echohelper::kIcmpHeaderSize;

uint32_t NextAddress(uint32_t address) { return htonl(ntohl(address) + 1); }

std::vector<uint8_t> MakeDecoy(Decoy decoy, const EchoRequestPacket& r, const HostBehaviour& b,
                               const std::vector<uint8_t>& previous) {
    switch (decoy) {
        case Decoy::kBadChecksum: {
            auto icmp = ReplyIcmp(r.icmp);
            // Bits of the checksum are flipped after it is computed, so only the checksum is
            // wrong.
            icmp[2] ^= 0x5a;
            return BuildIpPacket(r.destination, r.source, b.ttl, icmp);
        }
        case Decoy::kForeignId: {
            auto icmp = ReplyIcmp(r.icmp);
            // Flips the top bit of the identifier's first byte, then recomputes the checksum so
            // that only the identifier is off.
            icmp[4] ^= 0x80;
            PutChecksum(icmp, 2, 0, icmp.size());
            return BuildIpPacket(r.destination, r.source, b.ttl, icmp);
        }
        case Decoy::kWrongSource:
            return BuildIpPacket(NextAddress(r.destination), r.source, b.ttl, ReplyIcmp(r.icmp));
        case Decoy::kTruncated: {
            auto icmp = ReplyIcmp(r.icmp);
            // Keeps the ICMP header and half the data, rounded down. For example, 56 data bytes
            // leave 28.
            icmp.resize(kIcmpHeaderSize + (icmp.size() - kIcmpHeaderSize) / 2);
            PutChecksum(icmp, 2, 0, icmp.size());
            return BuildIpPacket(r.destination, r.source, b.ttl, icmp);
        }
        case Decoy::kRunt: {
            std::vector<uint8_t> icmp = {echohelper::kEchoReply, 0, 0, 0};
            PutChecksum(icmp, 2, 0, icmp.size());
            return BuildIpPacket(r.destination, r.source, b.ttl, icmp);
        }
        case Decoy::kStale:
            // A host's first request has no stale reply, and Handle does not queue an empty
            // packet.
            if (previous.empty()) return {};
            return BuildEchoReply(previous, b.ttl);
        case Decoy::kForeignError: {
            // The copy lets the sequence number change without touching the caller's buffer.
            std::vector<uint8_t> other(r.whole.begin(), r.whole.end());
            size_t ihl = static_cast<size_t>(other[0] & 0x0f) * 4;
            other[ihl + 6] ^= 0x80;  // another sequence number
            // Without a configured router, the error comes from the host's own address.
            uint32_t router = b.router ? b.router : r.destination;
            return BuildError(other, router, echohelper::kDestUnreachable, 1, b.ttl, b.quoteBytes);
        }
    }
    return {};
}

}  // namespace

std::optional<int64_t> Responder::Decide(const HostBehaviour& b, HostState& state, uint64_t n) {
    // Draw both numbers every time, so that one setting does not shift the other's sequence.
    double draw = std::uniform_real_distribution<double>(0.0, 1.0)(state.random);
    int64_t jitter = std::uniform_int_distribution<int64_t>(-int64_t{b.jitterMs},
                                                            int64_t{b.jitterMs})(state.random);
    bool answer = !b.silent && !b.decoyOnly;
    if (b.dropEvery && n % b.dropEvery == 0) answer = false;
    // The pattern is indexed from request 1, so the pattern "110" drops requests 3, 6, 9 and so
    // on.
    if (!b.pattern.empty() && b.pattern[(n - 1) % b.pattern.size()] == '0') answer = false;
    if (draw < b.loss) answer = false;
    if (!answer) return std::nullopt;
    // Negative delays from jitter are clamped to zero. For example, delay 5 with jitter -8 gives 0
    // ns, and delay 5 with jitter +3 gives 8000000 ns.
    return std::max<int64_t>(0, int64_t{b.delayMs} + jitter) * 1000000;
}

std::vector<Outgoing> Responder::HandleHop(const std::vector<uint8_t>& request, uint32_t hop) {
    // A route address without its own line behaves as a plain router: TTL 64, no delay, no jitter,
    // never drops.
    static const HostBehaviour kPlainRouter;
    const HostBehaviour* b = config_.Find(hop);
    if (!b) b = &kPlainRouter;
    // The router's count and random state live in hosts_ and are shared with that address if it is
    // also a destination.
    HostState& state = hosts_[hop];
    if (state.requests == 0) state.random.seed(b->seed ^ hop);
    auto delay = Decide(*b, state, ++state.requests);
    if (!delay) return {};
    return {
        {*delay, BuildError(request, hop, echohelper::kTimeExceeded, 0, b->ttl, b->quoteBytes)}};
}

std::vector<Outgoing> Responder::Handle(std::span<const uint8_t> packet) {
    auto request = ParseEchoRequest(packet);
    if (!request) return {};
    const HostBehaviour* b = config_.Find(request->destination);
    if (!b) return {};
    uint8_t ttl = request->whole[8];
    // TTL k from 1 to the route length expires at hop k. With two routers, TTL 2 is answered by
    // route[1] and TTL 3 reaches the host. TTL 0 also reaches the host.
    if (ttl >= 1 && ttl <= b->route.size()) {
        return HandleHop({request->whole.begin(), request->whole.end()}, b->route[ttl - 1]);
    }
    HostState& state = hosts_[request->destination];
    if (state.requests == 0) state.random.seed(b->seed ^ request->destination);
    // The count is incremented before Decide runs, so the first request is n = 1, as dropEvery and
    // the pattern count.
    uint64_t n = ++state.requests;
    constexpr int64_t kMs = 1000000;

    std::vector<Outgoing> out;
    // Decoys are planned before the answer, so when their times are equal the decoys go out first.
    for (Decoy d : b->decoys) {
        auto p = MakeDecoy(d, *request, *b, state.previous);
        if (!p.empty()) out.push_back({int64_t{b->decoyAtMs} * kMs, std::move(p)});
    }
    if (auto delay = Decide(*b, state, n)) {
        // An errorCode of -1 picks code 1 for type 3 and 0 for any other type.
        int code = b->errorCode >= 0 ? b->errorCode : b->errorType == 3 ? 1 : 0;
        auto p = b->errorType ? BuildError(request->whole, b->router, b->errorType,
                                           static_cast<uint8_t>(code), b->ttl, b->quoteBytes)
                              : BuildEchoReply(request->whole, b->ttl);
        // k runs from 0 to duplicates, so duplicates 2 sends three copies: at delay, at delay plus
        // the gap, and at delay plus twice the gap.
        for (uint32_t k = 0; k <= b->duplicates; ++k) {
            out.push_back({*delay + int64_t{k} * b->duplicateGapMs * kMs, p});
        }
    }
    // Stored after the decoys are built, so a stale decoy carries the request before this one.
    // Dropped requests are stored too.
    state.previous.assign(request->whole.begin(), request->whole.end());
    return out;
}

}  // namespace lab
