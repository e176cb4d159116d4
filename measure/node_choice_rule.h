#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "latency_history.h"
#include "platform/ipv4_address.h"

// Figures of one node over a span of time, as the recommendation weighs them.
struct NodeFigures {
    platform::Ipv4Address address;
    int results = 0;  // probes that ended (answered or lost) in the span
    int losses = 0;
    double averageMs = 0;  // of the answers; 0 without one
    double jitterMs = 0;   // mean absolute difference of consecutive answers' round trips
    double LossPercent() const { return results == 0 ? 0.0 : 100.0 * losses / results; }
};

// Mean absolute difference of consecutive round trips (losses between two answers are
// skipped); 0 with fewer than two answers.
double JitterOf(const std::vector<int32_t>& roundTrips);

// The figures of `samples` (oldest first) that lie in [fromMs, toMs].
NodeFigures FiguresOf(platform::Ipv4Address address,
                      const std::vector<LatencyHistory::Sample>& samples, int64_t fromMs,
                      int64_t toMs);

// Which server node to use now. The rule, in the words of the user guide:
// - Only the last kSpanMs of results count, and a node needs kMinResults of them with at
//   least one answer.
// - Nothing is named before kFirstAfterMs of measuring.
// - A node that lost kLossLimitPercent or more is never named while a node below it exists.
// - Among the rest the lowest score wins: average + jitter + kMsPerLossPercent × loss rate.
// - The named node stays until another one scores lower by at least kClearMarginMs and by
//   kClearMarginShare of the named node's score, or until it breaks the loss rule.
class NodeChoiceRule {
public:
    static constexpr int64_t kSpanMs = 5 * 60 * 1000;
    static constexpr int64_t kFirstAfterMs = 30 * 1000;
    static constexpr int kMinResults = 10;
    static constexpr double kLossLimitPercent = 2.0;
    static constexpr double kMsPerLossPercent = 10.0;
    static constexpr double kClearMarginMs = 5.0;
    static constexpr double kClearMarginShare = 0.10;

    static double Score(const NodeFigures& node);

    // The node to name, `elapsedMs` after the measurement began, among `nodes` (their figures
    // over the last kSpanMs); nothing while still measuring.
    std::optional<NodeFigures> Choose(const std::vector<NodeFigures>& nodes, int64_t elapsedMs);
    // Forgets the named node (a new measurement).
    void Reset() { current_.reset(); }

private:
    std::optional<platform::Ipv4Address> current_;
};
