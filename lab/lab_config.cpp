#include "lab_config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "icmp_packet.h"
#include "platform/echo_wire.h"
#include "platform/ipv4_address.h"

namespace lab {
namespace {

using echohelper::InternetChecksum;
using echohelper::kIcmpHeaderSize;
using echohelper::kIpHeaderMin;

std::optional<uint32_t> Number(const std::string& text, uint32_t max) {
    return platform::echo_wire::ParseNumber(text, max);
}

std::optional<uint32_t> Address(const std::string& text) {
    const auto address = platform::Ipv4Address::Parse(text);
    if (!address) return std::nullopt;
    return address->NetworkOrder();
}

uint32_t PrefixMask(int prefix) { return prefix == 0 ? 0 : htonl(~uint32_t{0} << (32 - prefix)); }

std::optional<Decoy> DecoyNamed(const std::string& name) {
    static const std::pair<const char*, Decoy> kNames[] = {
        {"bad-checksum", Decoy::kBadChecksum},
        {"foreign-id", Decoy::kForeignId},
        {"wrong-source", Decoy::kWrongSource},
        {"truncated", Decoy::kTruncated},
        {"runt", Decoy::kRunt},
        {"stale", Decoy::kStale},
        {"foreign-error", Decoy::kForeignError},
    };
    for (const auto& [n, d] : kNames) {
        if (name == n) return d;
    }
    return std::nullopt;
}

// Applies one "key" or "key=value" word to `b`; returns why it is wrong, or "".
std::string ApplyKey(const std::string& word, HostBehaviour& b) {
    size_t eq = word.find('=');
    std::string key = word.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    bool hasValue = eq != std::string::npos;
    auto number = [&](uint32_t max, uint32_t& out) -> std::string {
        auto v = Number(value, max);
        if (!v) return key + " needs a number up to " + std::to_string(max);
        out = *v;
        return "";
    };
    uint32_t n = 0;
    if (key == "silent" && !hasValue) {
        b.silent = true;
    } else if (key == "decoy-only" && !hasValue) {
        b.decoyOnly = true;
    } else if (key == "delay") {
        return number(3600000, b.delayMs);
    } else if (key == "jitter") {
        return number(3600000, b.jitterMs);
    } else if (key == "drop-every") {
        return number(1000000, b.dropEvery);
    } else if (key == "duplicate") {
        return number(100, b.duplicates);
    } else if (key == "duplicate-gap") {
        return number(3600000, b.duplicateGapMs);
    } else if (key == "decoy-at") {
        return number(3600000, b.decoyAtMs);
    } else if (key == "quote") {
        return number(1472, b.quoteBytes);
    } else if (key == "seed") {
        return number(UINT32_MAX, b.seed);
    } else if (key == "ttl") {
        std::string why = number(255, n);
        b.ttl = static_cast<uint8_t>(n);
        return why;
    } else if (key == "code") {
        std::string why = number(255, n);
        b.errorCode = static_cast<int>(n);
        return why;
    } else if (key == "loss") {
        std::istringstream in(value);
        double loss = -1;
        if (!(in >> loss) || !in.eof() || loss < 0 || loss > 1) return "loss needs 0 to 1";
        b.loss = loss;
    } else if (key == "pattern") {
        if (value.empty() || value.find_first_not_of("01") != std::string::npos) {
            return "pattern needs a string of 0 and 1";
        }
        b.pattern = value;
    } else if (key == "unreachable" || key == "time-exceeded") {
        auto router = Address(value);
        if (!router) return key + " needs the router's address";
        b.router = *router;
        b.errorType =
            key == "unreachable" ? echohelper::kDestUnreachable : echohelper::kTimeExceeded;
    } else if (key == "route") {
        std::istringstream in(value);
        std::string hop;
        b.route.clear();
        while (std::getline(in, hop, ',')) {
            auto router = Address(hop);
            if (!router) return "route needs the routers' addresses, separated by commas";
            b.route.push_back(*router);
        }
        if (b.route.empty() || b.route.size() > 64) return "route needs 1 to 64 routers";
    } else if (key == "decoy") {
        std::istringstream in(value);
        std::string name;
        while (std::getline(in, name, ',')) {
            auto d = DecoyNamed(name);
            if (!d) return "unknown decoy " + name;
            b.decoys.push_back(*d);
        }
    } else {
        return "unknown key " + key;
    }
    return "";
}

void PutChecksum(std::vector<uint8_t>& bytes, size_t at, size_t from, size_t to) {
    bytes[at] = bytes[at + 1] = 0;
    uint16_t sum = InternetChecksum(std::span(bytes).subspan(from, to - from));
    bytes[at] = static_cast<uint8_t>(sum >> 8);
    bytes[at + 1] = static_cast<uint8_t>(sum);
}

// A received request, taken apart.
struct Request {
    uint32_t source = 0;
    uint32_t destination = 0;
    std::span<const uint8_t> whole;  // up to the IP total length
    std::span<const uint8_t> icmp;
};

std::optional<Request> ParseRequest(std::span<const uint8_t> p) {
    if (p.size() < kIpHeaderMin || (p[0] >> 4) != 4 || p[9] != 1) return std::nullopt;
    size_t ihl = static_cast<size_t>(p[0] & 0x0f) * 4;
    size_t total = static_cast<size_t>(p[2] << 8 | p[3]);
    if (ihl < kIpHeaderMin || total < ihl + kIcmpHeaderSize || total > p.size()) {
        return std::nullopt;
    }
    Request r;
    std::memcpy(&r.source, &p[12], 4);
    std::memcpy(&r.destination, &p[16], 4);
    r.whole = p.subspan(0, total);
    r.icmp = p.subspan(ihl, total - ihl);
    if (r.icmp[0] != echohelper::kEchoRequest || r.icmp[1] != 0) return std::nullopt;
    return r;
}

// The ICMP part of the reply to `icmp`, checksum filled in.
std::vector<uint8_t> ReplyIcmp(std::span<const uint8_t> icmp) {
    std::vector<uint8_t> out(icmp.begin(), icmp.end());
    out[0] = echohelper::kEchoReply;
    PutChecksum(out, 2, 0, out.size());
    return out;
}

uint32_t NextAddress(uint32_t address) { return htonl(ntohl(address) + 1); }

std::vector<uint8_t> MakeDecoy(Decoy decoy, const Request& r, const HostBehaviour& b,
                               const std::vector<uint8_t>& previous) {
    switch (decoy) {
        case Decoy::kBadChecksum: {
            auto icmp = ReplyIcmp(r.icmp);
            icmp[2] ^= 0x5a;
            return BuildIpPacket(r.destination, r.source, b.ttl, icmp);
        }
        case Decoy::kForeignId: {
            auto icmp = ReplyIcmp(r.icmp);
            icmp[4] ^= 0x80;
            PutChecksum(icmp, 2, 0, icmp.size());
            return BuildIpPacket(r.destination, r.source, b.ttl, icmp);
        }
        case Decoy::kWrongSource:
            return BuildIpPacket(NextAddress(r.destination), r.source, b.ttl, ReplyIcmp(r.icmp));
        case Decoy::kTruncated: {
            auto icmp = ReplyIcmp(r.icmp);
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
            if (previous.empty()) return {};
            return BuildEchoReply(previous, b.ttl);
        case Decoy::kForeignError: {
            std::vector<uint8_t> other(r.whole.begin(), r.whole.end());
            size_t ihl = static_cast<size_t>(other[0] & 0x0f) * 4;
            other[ihl + 6] ^= 0x80;  // another sequence number
            uint32_t router = b.router ? b.router : r.destination;
            return BuildError(other, router, echohelper::kDestUnreachable, 1, b.ttl, b.quoteBytes);
        }
    }
    return {};
}

}  // namespace

std::optional<LabConfig> LabConfig::Parse(const std::string& text, std::string& error) {
    LabConfig config;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        HostLine host;
        size_t slash = first.find('/');
        auto network = Address(first.substr(0, slash));
        std::optional<uint32_t> prefix = 32;
        if (slash != std::string::npos) prefix = Number(first.substr(slash + 1), 32);
        if (!network || !prefix) {
            error = "line " + std::to_string(number) + ": bad address " + first;
            return std::nullopt;
        }
        host.prefix = static_cast<int>(*prefix);
        host.network = *network & PrefixMask(host.prefix);
        std::string word;
        while (words >> word) {
            std::string why = ApplyKey(word, host.behaviour);
            if (!why.empty()) {
                error = "line " + std::to_string(number) + ": " + why;
                return std::nullopt;
            }
        }
        config.lines_.push_back(std::move(host));
    }
    return config;
}

const HostBehaviour* LabConfig::Find(uint32_t address) const {
    const HostLine* best = nullptr;
    for (const auto& line : lines_) {
        if ((address & PrefixMask(line.prefix)) != line.network) continue;
        if (!best || line.prefix >= best->prefix) best = &line;
    }
    return best ? &best->behaviour : nullptr;
}

std::vector<uint8_t> BuildIpPacket(uint32_t source, uint32_t destination, uint8_t ttl,
                                   std::span<const uint8_t> icmp) {
    static uint16_t nextId = 1;
    std::vector<uint8_t> p(kIpHeaderMin + icmp.size());
    size_t total = p.size();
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
    PutChecksum(p, 10, 0, kIpHeaderMin);
    std::copy(icmp.begin(), icmp.end(), p.begin() + kIpHeaderMin);
    return p;
}

std::vector<uint8_t> BuildEchoReply(std::span<const uint8_t> request, uint8_t ttl) {
    auto r = ParseRequest(request);
    if (!r) return {};
    return BuildIpPacket(r->destination, r->source, ttl, ReplyIcmp(r->icmp));
}

std::vector<uint8_t> BuildError(std::span<const uint8_t> request, uint32_t router, uint8_t type,
                                uint8_t code, uint8_t ttl, uint32_t quoteBytes) {
    auto r = ParseRequest(request);
    if (!r) return {};
    size_t ihl = r->whole.size() - r->icmp.size();
    size_t quoted = ihl + std::min<size_t>(quoteBytes, r->icmp.size());
    std::vector<uint8_t> icmp(kIcmpHeaderSize + quoted);
    icmp[0] = type;
    icmp[1] = code;
    std::copy(r->whole.begin(), r->whole.begin() + static_cast<ptrdiff_t>(quoted),
              icmp.begin() + kIcmpHeaderSize);
    PutChecksum(icmp, 2, 0, icmp.size());
    return BuildIpPacket(router, r->source, ttl, icmp);
}

std::optional<int64_t> Responder::Decide(const HostBehaviour& b, HostState& state, uint64_t n) {
    // Draw both numbers every time, so that one setting does not shift the other's sequence.
    double draw = std::uniform_real_distribution<double>(0.0, 1.0)(state.random);
    int64_t jitter = std::uniform_int_distribution<int64_t>(-int64_t{b.jitterMs},
                                                            int64_t{b.jitterMs})(state.random);
    bool answer = !b.silent && !b.decoyOnly;
    if (b.dropEvery && n % b.dropEvery == 0) answer = false;
    if (!b.pattern.empty() && b.pattern[(n - 1) % b.pattern.size()] == '0') answer = false;
    if (draw < b.loss) answer = false;
    if (!answer) return std::nullopt;
    return std::max<int64_t>(0, int64_t{b.delayMs} + jitter) * 1000000;
}

std::vector<Outgoing> Responder::HandleHop(const std::vector<uint8_t>& request, uint32_t hop) {
    static const HostBehaviour kPlainRouter;
    const HostBehaviour* b = config_.Find(hop);
    if (!b) b = &kPlainRouter;
    HostState& state = hosts_[hop];
    if (state.requests == 0) state.random.seed(b->seed ^ hop);
    auto delay = Decide(*b, state, ++state.requests);
    if (!delay) return {};
    return {
        {*delay, BuildError(request, hop, echohelper::kTimeExceeded, 0, b->ttl, b->quoteBytes)}};
}

std::vector<Outgoing> Responder::Handle(std::span<const uint8_t> packet) {
    auto request = ParseRequest(packet);
    if (!request) return {};
    const HostBehaviour* b = config_.Find(request->destination);
    if (!b) return {};
    uint8_t ttl = request->whole[8];
    if (ttl >= 1 && ttl <= b->route.size()) {
        return HandleHop({request->whole.begin(), request->whole.end()}, b->route[ttl - 1]);
    }
    HostState& state = hosts_[request->destination];
    if (state.requests == 0) state.random.seed(b->seed ^ request->destination);
    uint64_t n = ++state.requests;
    constexpr int64_t kMs = 1000000;

    std::vector<Outgoing> out;
    for (Decoy d : b->decoys) {
        auto p = MakeDecoy(d, *request, *b, state.previous);
        if (!p.empty()) out.push_back({int64_t{b->decoyAtMs} * kMs, std::move(p)});
    }
    if (auto delay = Decide(*b, state, n)) {
        int code = b->errorCode >= 0 ? b->errorCode : b->errorType == 3 ? 1 : 0;
        auto p = b->errorType ? BuildError(request->whole, b->router, b->errorType,
                                           static_cast<uint8_t>(code), b->ttl, b->quoteBytes)
                              : BuildEchoReply(request->whole, b->ttl);
        for (uint32_t k = 0; k <= b->duplicates; ++k) {
            out.push_back({*delay + int64_t{k} * b->duplicateGapMs * kMs, p});
        }
    }
    state.previous.assign(request->whole.begin(), request->whole.end());
    return out;
}

}  // namespace lab
