#include "node_choice_rule.h"

#include <gtest/gtest.h>

#include "jitter_tracker.h"

namespace {

// A node's address; only its identity matters here.
constexpr platform::Ipv4Address A(uint32_t n) { return platform::Ipv4Address::FromNetworkOrder(n); }

NodeFigures Node(uint32_t address, int results, int losses, double average, double jitter) {
    NodeFigures f;
    f.address = A(address);
    f.results = results;
    f.losses = losses;
    f.averageMs = average;
    f.jitterMs = jitter;
    return f;
}

constexpr int64_t kLater = 60 * 1000;

TEST(JitterOf, MeanAbsoluteDifferenceOfConsecutiveAnswers) {
    const struct {
        std::vector<int32_t> trips;
        double jitter;
    } cases[] = {
        {{}, 0.0},           {{30}, 0.0},         {{30, 30, 30}, 0.0}, {{10, 20, 10}, 10.0},
        {{10, 12, 16}, 3.0}, {{10, -1, 14}, 4.0},  // a loss between two answers is skipped
        {{-1, -1}, 0.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(JitterOf(c.trips), c.jitter);
}

TEST(JitterTracker, FollowsEachHostAndClears) {
    JitterTracker tracker;
    EXPECT_FALSE(tracker.JitterOf(A(1)));
    tracker.Add(A(1), 10);
    EXPECT_FALSE(tracker.JitterOf(A(1)));  // one answer has no difference yet
    tracker.Add(A(1), -1);
    tracker.Add(A(1), 16);
    tracker.Add(A(2), 5);
    tracker.Add(A(1), 12);
    ASSERT_TRUE(tracker.JitterOf(A(1)));
    EXPECT_DOUBLE_EQ(*tracker.JitterOf(A(1)), 5.0);
    EXPECT_FALSE(tracker.JitterOf(A(2)));
    tracker.Clear();
    EXPECT_FALSE(tracker.JitterOf(A(1)));
}

TEST(FiguresOf, TakesOnlyTheSpan) {
    const std::vector<LatencyHistory::Sample> samples = {{0, 500},   {1000, 20}, {2000, -1},
                                                         {3000, 30}, {4000, 22}, {9000, 900}};
    const NodeFigures f = FiguresOf(A(7), samples, 1000, 4000);
    EXPECT_EQ(f.address, A(7));
    EXPECT_EQ(f.results, 4);
    EXPECT_EQ(f.losses, 1);
    EXPECT_DOUBLE_EQ(f.averageMs, 24.0);
    EXPECT_DOUBLE_EQ(f.jitterMs, (10.0 + 8.0) / 2);
    EXPECT_DOUBLE_EQ(f.LossPercent(), 25.0);
}

TEST(NodeChoiceRule, NamesNothingWhileStillMeasuring) {
    NodeChoiceRule rule;
    const std::vector<NodeFigures> nodes = {Node(1, 29, 0, 30, 1)};
    EXPECT_FALSE(rule.Choose(nodes, NodeChoiceRule::kFirstAfterMs - 1));
    EXPECT_TRUE(rule.Choose(nodes, NodeChoiceRule::kFirstAfterMs));
    // Too few results, or no answer at all, is not enough to name a node.
    NodeChoiceRule fresh;
    EXPECT_FALSE(fresh.Choose({Node(1, 9, 0, 30, 1), Node(2, 40, 40, 0, 0)}, kLater));
}

TEST(NodeChoiceRule, LossOfTwoPercentLosesToAnyCleanNode) {
    const struct {
        const char* what;
        std::vector<NodeFigures> nodes;
        uint32_t chosen;
    } cases[] = {
        {"lossy fast node beside a clean slow one",
         {Node(1, 100, 20, 20, 1), Node(2, 100, 0, 90, 2)},
         2},
        {"exactly two percent counts as lossy",
         {Node(1, 100, 2, 20, 1), Node(2, 100, 1, 200, 2)},
         2},
        {"all lossy: the lowest score wins", {Node(1, 100, 20, 20, 1), Node(2, 100, 5, 90, 2)}, 2},
        {"all clean: average and jitter weigh",
         {Node(1, 100, 0, 40, 30), Node(2, 100, 0, 50, 2)},
         2},
        {"clean: one percent of loss weighs like 10 ms",
         {Node(1, 100, 1, 30, 0), Node(2, 100, 0, 35, 0)},
         2},
    };
    for (const auto& c : cases) {
        NodeChoiceRule rule;
        const auto chosen = rule.Choose(c.nodes, kLater);
        ASSERT_TRUE(chosen) << c.what;
        EXPECT_EQ(chosen->address, A(c.chosen)) << c.what;
    }
}

TEST(NodeChoiceRule, KeepsItsChoiceUntilAnotherIsClearlyBetter) {
    NodeChoiceRule rule;
    ASSERT_EQ(rule.Choose({Node(1, 100, 0, 30, 1), Node(2, 100, 0, 31, 1)}, kLater)->address, A(1));
    // Node 2 becomes a little better, then better by less than the margin: no change.
    EXPECT_EQ(rule.Choose({Node(1, 100, 0, 31, 1), Node(2, 100, 0, 30, 1)}, kLater)->address, A(1));
    EXPECT_EQ(rule.Choose({Node(1, 100, 0, 34, 1), Node(2, 100, 0, 30, 1)}, kLater)->address, A(1));
    // Clearly better: 5 ms and a tenth of the named node's score.
    EXPECT_EQ(rule.Choose({Node(1, 100, 0, 40, 1), Node(2, 100, 0, 30, 1)}, kLater)->address, A(2));
    // On a slow line the margin is a tenth of the score, not 5 ms.
    EXPECT_EQ(rule.Choose({Node(1, 100, 0, 300, 1), Node(2, 100, 0, 306, 1)}, kLater)->address,
              A(2));
    EXPECT_EQ(rule.Choose({Node(1, 100, 0, 300, 1), Node(2, 100, 0, 340, 1)}, kLater)->address,
              A(1));
    // A named node that starts losing is dropped at once while a clean one exists.
    EXPECT_EQ(rule.Choose({Node(1, 100, 0, 300, 1), Node(2, 100, 3, 30, 1)}, kLater)->address,
              A(1));
    rule.Reset();
    EXPECT_EQ(rule.Choose({Node(1, 100, 0, 31, 1), Node(2, 100, 0, 30, 1)}, kLater)->address, A(2));
}

}  // namespace
