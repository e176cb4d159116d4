#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ipv4_address.h"
#include "probe/hop_result.h"

// The figures of a route trace, hop by hop, and where along the way loss begins. Plain C++:
// the route window and the report read it; results come in from the route prober in any
// order, one probe at a time.
//
// Which hop is to blame: a router answers a probe whose TTL runs out there with its own CPU,
// and many routers limit how fast they do so. Such a router shows loss that later hops do not
// show: packets passing through it were not lost. Loss that begins at a hop and is still there
// at every later hop that answers, up to the host, is loss on the way; the earliest hop of that
// run is where it begins.

struct HopStats {
    platform::Ipv4Address address;  // the node that answered last; 0.0.0.0 while none has
    uint32_t sent = 0;              // probes with an outcome (answered or not)
    uint32_t received = 0;
    int32_t lastMs = -1;  // the last answer's round trip; -1 while none
    int32_t bestMs = -1;
    int32_t worstMs = -1;
    int64_t sumMs = 0;
    int64_t jitterSumMs = 0;  // sum of |difference| between consecutive answers' round trips
    uint32_t jitterCount = 0;

    double LossPercent() const { return sent ? 100.0 * (sent - received) / sent : 0.0; }
    double AverageMs() const { return received ? double(sumMs) / received : 0.0; }
    double JitterMs() const { return jitterCount ? double(jitterSumMs) / jitterCount : 0.0; }
    bool Silent() const { return sent > 0 && received == 0; }
};

class RouteTrace {
public:
    static constexpr int kMaxHops = 30;
    // A hop shows loss when at least this share of its probes went unanswered (and at least
    // one did). Below it, a single lost probe in a long run is not called loss.
    static constexpr double kLossPercent = 2.0;

    // Counts one probe's outcome; TTLs beyond kMaxHops are ignored.
    void Record(const HopResult& result);

    // The TTL at which the host itself answered (the smallest such); 0 while it has not.
    int DestinationHop() const { return destination_; }
    // How many lines to show: up to the host's hop once it answered; before that, up to one
    // past the farthest hop that answered (at least one, at most kMaxHops).
    int ShownHops() const;
    // The hop with TTL `ttl`, 1 to kMaxHops.
    const HopStats& Hop(int ttl) const { return hops_[static_cast<size_t>(ttl - 1)]; }

    bool ShowsLoss(int ttl) const;
    // The hop where loss begins that persists to the host (hops that never answer do not break
    // the run); 0 when the host has not answered or shows no loss.
    int LossBeginsAt() const;
    // True for a hop that shows loss while a later hop that answers (the host included) shows
    // none: the loss was not carried on, so it is not the line's fault.
    bool LossNotCarriedOn(int ttl) const;

private:
    std::array<HopStats, kMaxHops> hops_{};
    int destination_ = 0;
    int farthest_ = 0;  // the largest TTL that got any answer
};
