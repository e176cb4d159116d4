#pragma once
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/ipv4_address.h"

// Jitter of every host over a whole measurement: the mean absolute difference of consecutive
// round trips (a lost probe between two answers is skipped). Not thread-safe.
class JitterTracker {
public:
    // One result of `address`: a round trip in ms, or a negative value for a loss.
    void Add(platform::Ipv4Address address, int32_t roundTrip);
    void Clear() { hosts_.clear(); }
    // Nothing before a host has answered twice.
    std::optional<double> JitterOf(platform::Ipv4Address address) const;

private:
    struct Host {
        int32_t last = -1;
        uint64_t sum = 0;
        uint32_t pairs = 0;
    };
    std::unordered_map<platform::Ipv4Address, Host> hosts_;
};
