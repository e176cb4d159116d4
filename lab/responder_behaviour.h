#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "lab_config.h"

// How the lab's simulated hosts and routers answer: each echo request turned into the packets
// its host's line in the config asks for. Addresses are IPv4 in network byte order.
namespace lab {

// A packet to send `delayNs` after the request arrived.
struct Outgoing {
    int64_t delayNs = 0;
    std::vector<uint8_t> packet;
};

// Keeps per-address state (request count, random numbers, the previous request).
class Responder {
public:
    explicit Responder(LabConfig config) : config_(std::move(config)) {}
    // `packet` is one IPv4 packet read from the TUN device. Anything but an echo request to a
    // configured address gets nothing.
    std::vector<Outgoing> Handle(std::span<const uint8_t> packet);

private:
    struct HostState {
        uint64_t requests = 0;
        std::mt19937 random;
        std::vector<uint8_t> previous;  // last request, for stale replies
    };
    // When `b` answers its n-th request, after how many ns; nothing when it drops it.
    static std::optional<int64_t> Decide(const HostBehaviour& b, HostState& state, uint64_t n);
    std::vector<Outgoing> HandleHop(const std::vector<uint8_t>& request, uint32_t hop);

    LabConfig config_;
    std::map<uint32_t, HostState> hosts_;
};

}  // namespace lab
