#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ipv4_address.h"

// When a server node's line counts as bad, when it is well again, and when the user is told.
//
// Per node, over the results of the last minute (kWindowMs): the line goes bad when losses
// reach 10 % of the probes or the average round trip rates poor or worse (the list's own
// bands, RatingOf). It is well again once both have stayed below for a whole minute. The
// rule only judges a node whose results span a whole minute, so the first probes of a
// measurement never raise an alert by themselves.
//
// Each change of state is told once; between two tellings for one node lie at least five
// minutes (kMinGapMs), however the line flaps. A change that falls inside that gap waits and
// is told when the gap ends, if the state still differs from the last one told (with the time
// it really changed); a flap that is over by then is never told.
//
// Times come from the caller (a monotonic clock in ms), so tests drive the rule without
// waiting. Plain C++, UI thread only.
class AlertRule {
public:
    struct Limits {
        int64_t windowMs = 60'000;
        double lossPercent = 10.0;  // bad at or above
        int64_t holdMs = 60'000;    // both below for this long before it counts as well again
        int64_t minGapMs = 5 * 60'000;
    };
    enum class Kind { Bad, Recovered };

    // The figures of a node's last minute.
    struct Figures {
        int probes = 0;
        int losses = 0;
        std::optional<uint32_t> averageMs;  // none without an answer
        double LossPercent() const { return probes == 0 ? 0.0 : losses * 100.0 / probes; }
    };

    // A change of state to tell the user about.
    struct Alert {
        platform::Ipv4Address address;
        Kind kind;
        int64_t sinceMs;  // when the line went bad, or when it was back below both limits
        Figures figures;  // of the minute that decided it
        bool lossBad;     // for Bad: which limit it crossed (one or both)
        bool latencyBad;
    };

    AlertRule() : AlertRule(Limits{}) {}
    explicit AlertRule(Limits limits);

    const Limits& Rules() const { return limits_; }

    // A measurement starts (forgets every node) or stops (nothing more is told).
    void Start();
    void Stop();
    bool Measuring() const { return measuring_; }

    // Folds in one result of a server node (round trip -1 for a loss). True when the node's
    // state changed.
    bool OnResult(platform::Ipv4Address address, int32_t roundTripMs, int64_t nowMs);

    // The changes due to be told now, oldest first; each is handed out once. Also forgets
    // nodes without a result for a whole minute (their worker was stopped, or our echo
    // service cannot carry probes), so they neither stay bad nor get told.
    std::vector<Alert> TakeDue(int64_t nowMs);

    bool IsBad(platform::Ipv4Address address) const;
    // Nodes whose line is bad now, in the order they went bad.
    std::vector<platform::Ipv4Address> BadNodes() const;
    std::optional<Figures> FiguresOf(platform::Ipv4Address address) const;

private:
    struct Sample {
        int64_t atMs;
        int32_t roundTripMs;
    };
    struct Node {
        std::deque<Sample> window;
        int losses = 0;
        uint64_t roundTripSum = 0;
        int64_t firstMs = 0;  // first result of this measurement
        int64_t lastMs = 0;   // latest result
        bool bad = false;
        int64_t changedMs = 0;  // when `bad` last changed
        bool lossBad = false, latencyBad = false;
        Figures decidingFigures;
        std::optional<int64_t> belowSinceMs;  // while bad: both below since
        bool toldBad = false;                 // the state last told
        std::optional<int64_t> toldAtMs;
    };

    static Figures FiguresOf(const Node& node);

    Limits limits_;
    bool measuring_ = false;
    std::unordered_map<platform::Ipv4Address, Node> nodes_;
};
