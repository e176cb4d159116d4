// Per-hop figures of a route trace and where loss begins.
#include "route_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Kind = HopResult::Kind;

// Parse is dereferenced without a check; every caller here passes a valid dotted quad. The default
// kind marks an intermediate router, not the destination.
HopResult Answer(int ttl, const char* from, int32_t ms, Kind kind = Kind::kTimeExceeded) {
    return {static_cast<uint8_t>(ttl), kind, *platform::Ipv4Address::Parse(from), ms};
}
// Kind kNone, an empty address and -1 ms together are the record of an unanswered probe.
HopResult Lost(int ttl) { return {static_cast<uint8_t>(ttl), Kind::kNone, {}, -1}; }

TEST(RouteTrace, FiguresOfAHop) {
    RouteTrace trace;
    // Round trips 10, lost, 14, 11, 20: jitter is the mean of |14-10|, |11-14|, |20-11|.
    for (int32_t ms : {10, -1, 14, 11, 20}) {
        // Five probes are sent and one is lost, so loss is 1/5 = 20%.
        trace.Record(ms < 0 ? Lost(1) : Answer(1, "10.0.0.1", ms));
    }
    const HopStats& hop = trace.Hop(1);
    EXPECT_EQ(hop.sent, 5u);
    EXPECT_EQ(hop.received, 4u);
    EXPECT_DOUBLE_EQ(hop.LossPercent(), 20.0);
    EXPECT_EQ(hop.lastMs, 20);
    EXPECT_EQ(hop.bestMs, 10);
    EXPECT_EQ(hop.worstMs, 20);
    // Only answered probes are averaged: (10+14+11+20)/4 = 13.75. The lost probe is not counted as
    // zero.
    EXPECT_DOUBLE_EQ(hop.AverageMs(), 13.75);
    // Jitter is taken between consecutive answers, skipping the lost probe: three differences,
    // 16/3.
    EXPECT_DOUBLE_EQ(hop.JitterMs(), (4 + 3 + 9) / 3.0);
    EXPECT_EQ(hop.address, platform::Ipv4Address::FromOctets(10, 0, 0, 1));
    EXPECT_FALSE(hop.Silent());
    // A single answer has no jitter yet; a hop that was never probed shows nothing at all.
    trace.Record(Answer(2, "10.0.0.2", 7));
    // One answer gives no pair to compare, so jitter is 0 rather than undefined.
    EXPECT_DOUBLE_EQ(trace.Hop(2).JitterMs(), 0.0);
    EXPECT_EQ(trace.Hop(3).sent, 0u);
    // A hop that was never probed is not reported as silent, so Silent needs at least one probe
    // sent.
    EXPECT_FALSE(trace.Hop(3).Silent());
    // Out of range is ignored.
    trace.Record(Answer(0, "10.0.0.9", 1));
    trace.Record(Answer(31, "10.0.0.9", 1));
    // TTLs 0 and 31 fall outside 1..kMaxHops. The 31 is dropped, not clamped onto hop 30, so hop
    // 30 still shows no probes.
    EXPECT_EQ(trace.Hop(RouteTrace::kMaxHops).sent, 0u);
}

TEST(RouteTrace, LinesRunToTheHostOnceItAnswersAndOnePastTheFarthestHopBefore) {
    RouteTrace trace;
    // An empty trace still shows one line.
    EXPECT_EQ(trace.ShownHops(), 1);
    trace.Record(Answer(1, "10.0.0.1", 1));
    trace.Record(Lost(2));
    trace.Record(Answer(3, "10.0.0.3", 3));
    EXPECT_EQ(trace.DestinationHop(), 0);
    // With no destination yet, the shown lines are the farthest probed hop plus one: 3 + 1 = 4.
    // The lost hop 2 still counts as probed.
    EXPECT_EQ(trace.ShownHops(), 4);
    // The host answers at TTL 6 first, then (once the route is known) at TTL 5: the smaller
    // one is where it is.
    trace.Record(Answer(6, "10.9.9.9", 9, Kind::kReached));
    EXPECT_EQ(trace.ShownHops(), 6);
    trace.Record(Answer(5, "10.9.9.9", 9, Kind::kReached));
    trace.Record(Answer(7, "10.9.9.9", 9, Kind::kReached));
    // The smallest TTL that reached the host wins. The later answer at 7 does not move it up.
    EXPECT_EQ(trace.DestinationHop(), 5);
    EXPECT_EQ(trace.ShownHops(), 5);
    // A host that never answers: at most 30 lines.
    RouteTrace far;
    far.Record(Answer(30, "10.0.0.30", 1));
    // The farthest hop plus one would be 31, which is capped at kMaxHops.
    EXPECT_EQ(far.ShownHops(), RouteTrace::kMaxHops);
}

// Each hop's outcomes as a string, one character a probe: '1' answered, '0' lost. The last
// string is the host's.
RouteTrace Trace(const std::vector<std::string>& hops) {
    RouteTrace trace;
    const int host = static_cast<int>(hops.size());
    for (int ttl = 1; ttl <= host; ++ttl) {
        for (char c : hops[static_cast<size_t>(ttl - 1)]) {
            // Only the last string's hop answers as the host, so DestinationHop equals the number
            // of strings.
            const Kind kind = ttl == host ? Kind::kReached : Kind::kTimeExceeded;
            // Every hop answers from the same address with a round trip of 5 × TTL. A '0' becomes
            // a lost probe.
            trace.Record(c == '1' ? Answer(ttl, "10.0.0.1", 5 * ttl, kind) : Lost(ttl));
        }
    }
    return trace;
}

TEST(RouteTrace, WhereLossBeginsAndWhichHopsAreNotToBlame) {
    // Loss rates per hop: all 0%, half 50%, none 100%, once 10% in ten probes, rare 1% in a
    // hundred.
    const std::string all = "1111111111", half = "1010101010", none = "0000000000",
                      once = "1111111110", rare = std::string(99, '1') + "0";
    struct Case {
        const char* what;
        std::vector<std::string> hops;
        int begins;
        std::vector<int> notBlamed;
    };
    const Case cases[] = {
        {"no loss", {all, all, all, all}, 0, {}},
        {"from hop 3 to the host", {all, all, half, half, half}, 3, {}},
        {"at the host only", {all, all, all, half}, 4, {}},
        {"hop 2 alone (rate-limited)", {all, half, all, all, all}, 0, {2}},
        {"hop 2 alone, loss from hop 4", {all, half, all, half, half}, 4, {2}},
        {"a silent hop inside the run does not break it",
         {all, all, half, none, half, half},
         3,
         {}},
        {"a silent hop alone is not loss", {all, none, all, all}, 0, {}},
        {"from hop 1", {half, once, half}, 1, {}},
        {"one lost probe in a hundred is not loss", {all, all, rare}, 0, {}},
        {"lossy hops before a clean hop and the host's own loss",
         {half, half, all, half},
         4,
         {1, 2}},
    };
    for (const Case& c : cases) {
        RouteTrace trace = Trace(c.hops);
        EXPECT_EQ(trace.DestinationHop(), static_cast<int>(c.hops.size())) << c.what;
        EXPECT_EQ(trace.LossBeginsAt(), c.begins) << c.what;
        // Every shown hop is checked, so a hop not listed in notBlamed must report false.
        for (int ttl = 1; ttl <= trace.ShownHops(); ++ttl) {
            const bool expected =
                std::find(c.notBlamed.begin(), c.notBlamed.end(), ttl) != c.notBlamed.end();
            EXPECT_EQ(trace.LossNotCarriedOn(ttl), expected) << c.what << ", hop " << ttl;
        }
    }
}

// Hops 1 and 2 each lose every second probe, and no host has answered yet.
TEST(RouteTrace, NothingIsBlamedBeforeTheHostAnswersUnlessALaterHopShowsNoLoss) {
    RouteTrace trace;
    for (int i = 0; i < 10; ++i) {
        trace.Record(i % 2 ? Lost(1) : Answer(1, "10.0.0.1", 1));
        trace.Record(i % 2 ? Lost(2) : Answer(2, "10.0.0.2", 2));
    }
    EXPECT_EQ(trace.LossBeginsAt(), 0);
    EXPECT_FALSE(trace.LossNotCarriedOn(1));
    for (int i = 0; i < 10; ++i) trace.Record(Answer(3, "10.0.0.3", 3));
    // Ten clean answers at hop 3 show that the loss at hops 1 and 2 does not carry on, so both are
    // now cleared.
    EXPECT_TRUE(trace.LossNotCarriedOn(1));
    EXPECT_TRUE(trace.LossNotCarriedOn(2));
}

}  // namespace
