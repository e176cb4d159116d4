/*
 * Applies the alert rule per address. OnResult keeps a sliding window of samples with a running
 * loss count and round-trip sum, and flips the node's bad flag. TakeDue later hands out the flips
 * that differ from what was last told, at most once per minGapMs for each node. Start and Stop
 * clear every node, and while not measuring, OnResult and TakeDue do nothing.
 */
#include "alert_rule.h"

#include <algorithm>

#include "probe_stats.h"

namespace {

// The two ratings at the bottom of the list's own, so the bands stay in one place.
bool RatedPoorOrWorse(uint32_t averageMs) { return RatingOf(averageMs) >= LatencyRating::kPoor; }

}  // namespace

AlertRule::AlertRule(Limits limits) : limits_(limits) {}

void AlertRule::Start() {
    nodes_.clear();
    measuring_ = true;
}

void AlertRule::Stop() {
    nodes_.clear();
    measuring_ = false;
}

AlertRule::Figures AlertRule::FiguresOf(const Node& node) {
    Figures f;
    f.probes = static_cast<int>(node.window.size());
    f.losses = node.losses;
    // Losses are counted inside the window, so the answered count is probes minus losses. The
    // average uses integer division: a sum of 250 over 3 answers gives 83.
    const auto answered = static_cast<uint64_t>(f.probes - f.losses);
    if (answered > 0) f.averageMs = static_cast<uint32_t>(node.roundTripSum / answered);
    return f;
}

bool AlertRule::OnResult(platform::Ipv4Address address, int32_t roundTripMs, int64_t nowMs) {
    if (!measuring_) return false;
    auto [it, isNew] = nodes_.try_emplace(address);
    Node& node = it->second;
    // firstMs is set only on a node's first result, so the one-minute span counts from there until
    // the node is forgotten.
    if (isNew) node.firstMs = nowMs;
    node.lastMs = nowMs;
    node.window.push_back({nowMs, roundTripMs});
    if (roundTripMs < 0) {
        node.losses += 1;
    } else {
        node.roundTripSum += static_cast<uint32_t>(roundTripMs);
    }
    // Samples exactly windowMs old or older leave the window. With a 60000 ms window at time
    // 100000, samples at 40000 and earlier are dropped.
    while (!node.window.empty() && node.window.front().atMs <= nowMs - limits_.windowMs) {
        const Sample& old = node.window.front();
        if (old.roundTripMs < 0) {
            node.losses -= 1;
        } else {
            node.roundTripSum -= static_cast<uint32_t>(old.roundTripMs);
        }
        node.window.pop_front();
    }
    // Judged only once its results span a whole minute.
    if (nowMs - node.firstMs < limits_.windowMs) return false;

    const Figures f = FiguresOf(node);
    const bool lossBad = f.LossPercent() >= limits_.lossPercent;
    // Latency counts only when some probe was answered, so a window of nothing but losses is
    // judged on loss alone.
    const bool latencyBad = f.averageMs && RatedPoorOrWorse(*f.averageMs);
    if (!node.bad) {
        if (!lossBad && !latencyBad) return false;
        node.bad = true;
        node.changedMs = nowMs;
        node.lossBad = lossBad;
        node.latencyBad = latencyBad;
        // The figures and the limits crossed are kept from the moment the node went bad and are
        // reported in its alert.
        node.decidingFigures = f;
        node.belowSinceMs.reset();
        return true;
    }
    if (lossBad || latencyBad) {
        // Crossing a limit again restarts the wait for recovery.
        node.belowSinceMs.reset();
        return false;
    }
    if (!node.belowSinceMs) node.belowSinceMs = nowMs;
    // With holdMs 60000 and both figures below since 200000, the node is still bad at 259999 and
    // well at 260000.
    if (nowMs - *node.belowSinceMs < limits_.holdMs) return false;
    node.bad = false;
    // Recovery is dated from when both figures first stayed below the limits, not from now.
    node.changedMs = *node.belowSinceMs;
    node.decidingFigures = f;
    node.belowSinceMs.reset();
    return true;
}

std::vector<AlertRule::Alert> AlertRule::TakeDue(int64_t nowMs) {
    std::vector<Alert> due;
    if (!measuring_) return due;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        Node& node = it->second;
        // Nodes without a result for more than a window are dropped even while bad, so their
        // change is never told.
        if (nowMs - node.lastMs > limits_.windowMs) {
            it = nodes_.erase(it);
            continue;
        }
        // Only a state different from the last one told is handed out. An empty toldAtMs means
        // nothing has been told yet, so the first change goes out at once.
        if (node.bad != node.toldBad &&
            (!node.toldAtMs || nowMs - *node.toldAtMs >= limits_.minGapMs)) {
            due.push_back({it->first, node.bad ? Kind::Bad : Kind::Recovered, node.changedMs,
                           node.decidingFigures, node.bad && node.lossBad,
                           node.bad && node.latencyBad});
            node.toldBad = node.bad;
            node.toldAtMs = nowMs;
        }
        ++it;
    }
    // Sorted by when each change happened, since nodes_ iterates in hash order.
    std::sort(due.begin(), due.end(),
              [](const Alert& a, const Alert& b) { return a.sinceMs < b.sinceMs; });
    return due;
}

bool AlertRule::IsBad(platform::Ipv4Address address) const {
    auto found = nodes_.find(address);
    return found != nodes_.end() && found->second.bad;
}

std::vector<platform::Ipv4Address> AlertRule::BadNodes() const {
    // Nodes that went bad in the same millisecond come in the order of their 32-bit values.
    std::vector<std::pair<int64_t, uint32_t>> bad;
    for (const auto& [address, node] : nodes_) {
        if (node.bad) bad.emplace_back(node.changedMs, address.NetworkOrder());
    }
    // The pairs sort by change time first, then by address value.
    std::sort(bad.begin(), bad.end());
    std::vector<platform::Ipv4Address> out;
    out.reserve(bad.size());
    for (const auto& [changedMs, address] : bad) {
        out.push_back(platform::Ipv4Address::FromNetworkOrder(address));
    }
    return out;
}

std::optional<AlertRule::Figures> AlertRule::FiguresOf(platform::Ipv4Address address) const {
    auto found = nodes_.find(address);
    if (found == nodes_.end()) return std::nullopt;
    return FiguresOf(found->second);
}
