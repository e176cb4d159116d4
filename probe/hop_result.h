#pragma once
#include <cstdint>

#include "platform/ipv4_address.h"
#include "platform/window_message.h"

// One TTL-limited probe's outcome, handed from a route prober's hop worker to the window by a
// posted message (WM_ROUTE_HOP; the wparam is the TTL). Owned by the worker until posted, by
// the receiver afterwards.
struct HopResult {
    enum class Kind : uint8_t {
        kNone,          // nothing came back in time
        kTimeExceeded,  // a router on the way: the TTL ran out there
        kOtherError,    // a router's other ICMP error (unreachable, ...)
        kReached,       // the probed host itself answered
    };
    uint8_t ttl = 0;  // the TTL the probe was sent with, 1 to 64
    Kind kind = Kind::kNone;
    platform::Ipv4Address address;  // who answered; 0.0.0.0 if nobody
    int32_t roundTripMs = -1;       // -1 when nothing came back
};

// Message number of a hop result (private application range, beside the probe results').
inline constexpr platform::MessageOf<HopResult> WM_ROUTE_HOP{0x0400 + 16};
