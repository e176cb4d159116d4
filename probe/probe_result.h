#pragma once
#include <cstdint>

#include "platform/window_message.h"

// An ICMP error that a node on the way sent about a probe: who sent it and what it said.
struct RouterReport {
    uint32_t node = 0;  // IPv4, network byte order as in memory; 0 when nobody reported
    uint8_t type = 0;   // 3 destination unreachable, 11 time exceeded, 12 parameter problem
    uint8_t code = 0;

    explicit operator bool() const { return node != 0; }
    bool operator==(const RouterReport&) const = default;
};

// One probe's outcome, handed from a worker to the window by a posted message.
// Owned by the worker until posted, by the receiver afterwards.
struct ProbeResult {
    uint32_t address;       // IPv4, network byte order as in memory: the answering node, or
                            // the probed address when no reply came
    int32_t roundTripTime;  // milliseconds; -1 when no reply came
    uint32_t ttl;           // 0..255; 0 when no reply came
    // Set when a router reported an error about the probe. Such a probe is a loss of the
    // probed host (its address, -1, TTL 0): counting the router's error as an answer showed
    // an unreachable host as an excellent one.
    RouterReport router{};
};
static_assert(sizeof(ProbeResult) == 20, "ProbeResult: three 32-bit fields and a router report");

// Result message numbers (private application range, base 1024): each carries one
// ProbeResult, and its wparam is the probed address.
inline constexpr uint32_t kWmUser = 0x0400;
using ResultMessage = platform::MessageOf<ProbeResult>;
inline constexpr ResultMessage WM_PROBE_SERVER{kWmUser + 1};
inline constexpr ResultMessage WM_PROBE_TELECOM{kWmUser + 2};
inline constexpr ResultMessage WM_PROBE_NETCOM{kWmUser + 3};
inline constexpr ResultMessage WM_PROBE_TEST{kWmUser + 4};
