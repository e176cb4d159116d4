/*
 * Accumulates probe outcomes hop by hop for a route trace and derives how many hops to show and
 * where persistent loss begins. Record updates the counts, the running round-trip figures, the
 * farthest answering TTL and the host's hop; the queries read those figures afterwards.
 */
#include "route_trace.h"

#include <algorithm>
#include <cstdlib>

void RouteTrace::Record(const HopResult& result) {
    const int ttl = result.ttl;
    // TTLs outside 1 to kMaxHops are dropped before indexing, so hops_ is never read out of range.
    if (ttl < 1 || ttl > kMaxHops) return;
    HopStats& hop = hops_[static_cast<size_t>(ttl - 1)];
    ++hop.sent;
    // An unanswered probe counts only as sent.
    if (result.kind == HopResult::Kind::kNone || result.roundTripMs < 0) return;
    ++hop.received;
    hop.address = result.address;
    const int32_t rtt = result.roundTripMs;
    if (hop.lastMs >= 0) {
        hop.jitterSumMs += std::abs(int64_t{rtt} - hop.lastMs);
        ++hop.jitterCount;
    }
    hop.lastMs = rtt;
    hop.bestMs = hop.bestMs < 0 ? rtt : std::min(hop.bestMs, rtt);
    hop.worstMs = std::max(hop.worstMs, rtt);
    hop.sumMs += rtt;
    farthest_ = std::max(farthest_, ttl);
    // Results arrive in any order, so the smallest TTL at which the host answered is kept.
    if (result.kind == HopResult::Kind::kReached && (destination_ == 0 || ttl < destination_)) {
        destination_ = ttl;
    }
}

int RouteTrace::ShownHops() const {
    if (destination_ > 0) return destination_;
    return std::clamp(farthest_ + 1, 1, kMaxHops);
}

bool RouteTrace::ShowsLoss(int ttl) const {
    const HopStats& hop = Hop(ttl);
    return hop.received < hop.sent && hop.LossPercent() >= kLossPercent;
}

int RouteTrace::LossBeginsAt() const {
    if (destination_ == 0 || !ShowsLoss(destination_)) return 0;
    int begins = destination_;
    // Walks back from the host while each answering hop still shows loss: with loss at hops 7 and
    // 8 and at the host on 9, and hop 6 clean, the result is 7.
    for (int ttl = destination_ - 1; ttl >= 1; --ttl) {
        const HopStats& hop = Hop(ttl);
        if (hop.received == 0) continue;  // a hop that never answers says nothing either way
        if (!ShowsLoss(ttl)) break;
        begins = ttl;
    }
    return begins;
}

bool RouteTrace::LossNotCarriedOn(int ttl) const {
    if (ttl < 1 || ttl > kMaxHops || Hop(ttl).received == 0 || !ShowsLoss(ttl)) return false;
    // Some later hop that answers, the host included, lost nothing worth the name.
    for (int later = ttl + 1; later <= ShownHops(); ++later) {
        // One later answering hop without loss is enough.
        if (Hop(later).received > 0 && !ShowsLoss(later)) return true;
    }
    return false;
}
