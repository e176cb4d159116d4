#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "hop_result.h"
#include "platform/ipv4_address.h"
#include "platform/thread.h"
#include "platform/window_message.h"

// Traces the route to one host while it lives: a worker thread per TTL (1 to kMaxHops), each
// sending a TTL-limited echo request through the echo service about once a second and posting
// every outcome to a window as a HopResult (WM_ROUTE_HOP). Once the host itself answers at some
// TTL, the workers of larger TTLs go idle. Independent of the measurement's Run/Stop; the
// destructor tells every worker to quit and returns at once (a worker waiting for its answer
// ends after it, and posts nothing more).
class RouteProber {
public:
    static constexpr int kMaxHops = 30;
    static constexpr uint32_t kIntervalMs = 1000;
    static constexpr uint32_t kTimeoutMs = 1000;
    static constexpr uint16_t kRequestSize = 32;

    // Workers that cannot be started are left out (Workers() tells how many run).
    RouteProber(platform::Ipv4Address address, platform::WindowHandle window,
                int maxHops = kMaxHops);
    ~RouteProber();
    RouteProber(const RouteProber&) = delete;
    RouteProber& operator=(const RouteProber&) = delete;

    size_t Workers() const { return threads_.size(); }

    struct Shared;  // what the workers share: the target, the window, the hop limit

private:
    std::shared_ptr<Shared> shared_;
    std::vector<platform::ThreadId> threads_;
};
