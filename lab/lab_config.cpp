/*
 * Parses a lab description and looks up how a simulated host behaves. Each line is an address with
 * an optional prefix length, followed by behaviour words. Parse reads line by line, drops #
 * comments, reads the first word as address[/prefix] and hands each further word to ApplyKey; it
 * stops at the first error and reports that line's number. Find picks the matching line with the
 * longest prefix, and the later line on a tie. Addresses and masks stay in network byte order, so
 * they compare directly.
 */
#include "lab_config.h"

#include <arpa/inet.h>

#include <sstream>

#include "echo/echo_wire.h"
#include "icmp_packet.h"
#include "platform/ipv4_address.h"

namespace lab {
namespace {

std::optional<uint32_t> Number(const std::string& text, uint32_t max) {
    return platform::echo_wire::ParseNumber(text, max);
}

std::optional<uint32_t> Address(const std::string& text) {
    const auto address = platform::Ipv4Address::Parse(text);
    if (!address) return std::nullopt;
    return address->NetworkOrder();
}

// The mask is built in host order and then turned to network order: prefix 24 gives 0xFFFFFF00
// before htonl. Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined.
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
    // A word without "=" has no value, so keys that need one are handed an empty string. "silent"
    // or "decoy-only" given a value match no branch and end as an unknown key.
    size_t eq = word.find('=');
    std::string key = word.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    bool hasValue = eq != std::string::npos;
    // out is written only when the value parses within max; otherwise the message names the key
    // and the limit.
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
        // On a bad value n stays 0 and ttl is still set to 0, but the returned error makes Parse
        // discard the whole configuration. The same holds for code below.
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
        // The eof check rejects trailing text such as "0.5x", and a failed extraction, such as
        // from an empty value, is rejected before the range test.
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
        // A repeated route word replaces the earlier list, whereas decoy words add to theirs each
        // time.
        b.route.clear();
        while (std::getline(in, hop, ',')) {
            auto router = Address(hop);
            if (!router) return "route needs the routers' addresses, separated by commas";
            b.route.push_back(*router);
        }
        // "route=" yields no hops and fails this check.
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

}  // namespace

std::optional<LabConfig> LabConfig::Parse(const std::string& text, std::string& error) {
    LabConfig config;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A "#" starts a comment anywhere on the line. A blank or comment-only line has no first
        // word and is skipped, though it still counts toward line numbers.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        HostLine host;
        size_t slash = first.find('/');
        auto network = Address(first.substr(0, slash));
        // Without a slash the prefix is 32, a single host; prefixes above 32 are rejected by the
        // number parse.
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
        // With >= a later line of equal prefix wins. A /0 line matches every address, since both
        // sides mask to 0, and loses to any longer prefix.
        if (!best || line.prefix >= best->prefix) best = &line;
    }
    // Null when no line covers the address.
    return best ? &best->behaviour : nullptr;
}

}  // namespace lab
