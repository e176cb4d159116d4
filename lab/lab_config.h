#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the lab's simulated hosts answer echo requests, as a config file describes it. A config
// file has one line per address or prefix (lab/README.md lists the keys); the most specific
// line for an address applies. Addresses are IPv4 in network byte order. The answers are made
// in responder_behaviour.h, their packets in lab_packets.h.
namespace lab {

enum class Decoy {
    kBadChecksum,   // the right reply with a broken ICMP checksum
    kForeignId,     // the right reply with another identifier
    kWrongSource,   // the right reply from the next address
    kTruncated,     // the right reply with half of the data cut off
    kRunt,          // 4 bytes of ICMP: too short for an echo header
    kStale,         // the reply to this host's previous request
    kForeignError,  // an unreachable quoting another sequence number
};

struct HostBehaviour {
    uint32_t delayMs = 0;
    uint32_t jitterMs = 0;   // delay varies uniformly by up to this much either way
    double loss = 0.0;       // chance of dropping a request
    uint32_t dropEvery = 0;  // drop requests number N, 2N, 3N... (counting from 1)
    std::string pattern;     // per request in turn: '1' answer, '0' drop; repeats
    uint8_t ttl = 64;
    bool silent = false;
    uint8_t errorType = 0;  // 3 or 11: answer with this ICMP error from `router`
    int errorCode = -1;     // -1: host unreachable (1) for type 3, 0 for type 11
    uint32_t router = 0;
    uint32_t duplicates = 0;  // extra copies of each answer
    uint32_t duplicateGapMs = 0;
    std::vector<Decoy> decoys;  // sent `decoyAtMs` after the request, before the answer
    uint32_t decoyAtMs = 0;
    bool decoyOnly = false;   // decoys but no real answer
    uint32_t quoteBytes = 8;  // ICMP bytes an error quotes after the IP header
    uint32_t seed = 1;
    // Routers in front of this host, hop 1 first: a request whose TTL runs out at hop k
    // (TTL k) gets time exceeded from route[k-1], as that router's own line says (its delay,
    // loss, silence, TTL); one with a larger TTL reaches the host.
    std::vector<uint32_t> route;
};

struct HostLine {
    uint32_t network = 0;  // network byte order
    int prefix = 32;
    HostBehaviour behaviour;
};

class LabConfig {
public:
    // Parses the text of a config file; on failure returns nothing and sets `error` to
    // "line N: why".
    static std::optional<LabConfig> Parse(const std::string& text, std::string& error);
    const HostBehaviour* Find(uint32_t address) const;

private:
    std::vector<HostLine> lines_;
};

}  // namespace lab
