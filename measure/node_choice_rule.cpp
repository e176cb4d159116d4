/*
 * Turns a node's timed latency samples into figures and picks the node to use from them. FiguresOf
 * keeps the samples inside [fromMs, toMs], counting losses, averaging the answers and passing the
 * round trips to JitterOf. Choose filters and scores the figures, and it keeps the node named last
 * time in current_ unless a rival beats it clearly.
 */
#include "node_choice_rule.h"

#include <algorithm>
#include <cstdlib>

double JitterOf(const std::vector<int32_t>& roundTrips) {
    int64_t sum = 0;
    int pairs = 0;
    int32_t previous = -1;
    for (int32_t t : roundTrips) {
        // Losses are skipped without resetting previous, so for 10, -1, 14 the one pair is 10 and
        // 14, and the jitter is 4.
        if (t < 0) continue;
        if (previous >= 0) {
            sum += std::abs(static_cast<int64_t>(t) - previous);
            ++pairs;
        }
        previous = t;
    }
    return pairs == 0 ? 0.0 : static_cast<double>(sum) / pairs;
}

NodeFigures FiguresOf(platform::Ipv4Address address,
                      const std::vector<LatencyHistory::Sample>& samples, int64_t fromMs,
                      int64_t toMs) {
    NodeFigures f;
    f.address = address;
    std::vector<int32_t> trips;
    int64_t sum = 0;
    for (const auto& s : samples) {
        if (s.timeMs < fromMs || s.timeMs > toMs) continue;
        ++f.results;
        trips.push_back(s.roundTrip);
        if (s.roundTrip < 0) {
            ++f.losses;
        } else {
            sum += s.roundTrip;
        }
    }
    const int answers = f.results - f.losses;
    f.averageMs = answers > 0 ? static_cast<double>(sum) / answers : 0.0;
    f.jitterMs = JitterOf(trips);
    return f;
}

double NodeChoiceRule::Score(const NodeFigures& node) {
    return node.averageMs + node.jitterMs + kMsPerLossPercent * node.LossPercent();
}

std::optional<NodeFigures> NodeChoiceRule::Choose(const std::vector<NodeFigures>& nodes,
                                                  int64_t elapsedMs) {
    if (elapsedMs < kFirstAfterMs) return std::nullopt;
    std::vector<const NodeFigures*> measured;
    bool anyClean = false;
    for (const NodeFigures& n : nodes) {
        // Nodes with too few results or with no answer at all drop out; anyClean records whether
        // any remaining node is under the loss limit.
        if (n.results < kMinResults || n.losses == n.results) continue;
        measured.push_back(&n);
        if (n.LossPercent() < kLossLimitPercent) anyClean = true;
    }
    std::vector<const NodeFigures*> pool;
    for (const NodeFigures* n : measured) {
        // When no node is clean, every measured node competes instead of none.
        if (!anyClean || n->LossPercent() < kLossLimitPercent) pool.push_back(n);
    }
    if (pool.empty()) return std::nullopt;

    const NodeFigures* best = pool.front();
    const NodeFigures* named = nullptr;
    for (const NodeFigures* n : pool) {
        if (Score(*n) < Score(*best)) best = n;
        if (current_ && n->address == *current_) named = n;
    }
    if (named) {
        // Example: a named score of 80 gives a margin of max(5, 8) = 8, so a rival scoring above
        // 72 leaves the named node in place.
        const double margin = std::max(kClearMarginMs, kClearMarginShare * Score(*named));
        if (Score(*best) > Score(*named) - margin) best = named;
    }
    current_ = best->address;
    return *best;
}
