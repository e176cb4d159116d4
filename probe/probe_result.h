#pragma once
#include <cstdint>

// One probe's outcome, handed from a worker to the window by a posted message.
// Owned by the worker until posted, by the receiver afterwards.
struct ProbeResult {
    uint32_t address;       // IPv4, network byte order as in memory: the answering node, or
                            // the probed address when no reply came
    int32_t roundTripTime;  // milliseconds; -1 when no reply came
    uint32_t ttl;           // 0..255; 0 when no reply came
};
static_assert(sizeof(ProbeResult) == 12, "ProbeResult is a 12-byte record");

// Result message numbers (private application range, base 1024).
inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr uint32_t WM_PROBE_SERVER = kWmUser + 1;
inline constexpr uint32_t WM_PROBE_TELECOM = kWmUser + 2;
inline constexpr uint32_t WM_PROBE_NETCOM = kWmUser + 3;
inline constexpr uint32_t WM_PROBE_TEST = kWmUser + 4;
