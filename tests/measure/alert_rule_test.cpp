// The alert rule driven by an injected clock: results as a worker posts them (an answer about a
// second after the last, a loss five seconds after its probe, then a second's pause).
#include "alert_rule.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Kind = AlertRule::Kind;
constexpr auto kNode = platform::Ipv4Address::FromOctets(198, 18, 1, 10);
constexpr auto kOther = platform::Ipv4Address::FromOctets(198, 18, 1, 11);
constexpr int64_t kS = 1000, kMin = 60 * kS;

struct Told {
    int64_t atMs;
    AlertRule::Alert alert;
};

// Plays one node for `untilMs`: `roundTrip(t)` is the answer's time in ms for a probe sent at
// t, or -1 when it goes unanswered. Collects what the rule tells, checking every second as the
// window's timer does.
std::vector<Told> Play(AlertRule& rule, const std::function<int32_t(int64_t)>& roundTrip,
                       int64_t untilMs, platform::Ipv4Address address = kNode) {
    std::vector<Told> told;
    int64_t probeAt = 0, nextTick = 0;
    auto tickUntil = [&](int64_t t) {
        for (; nextTick <= t; nextTick += kS) {
            for (auto& a : rule.TakeDue(nextTick)) told.push_back({nextTick, a});
        }
    };
    while (probeAt < untilMs) {
        const int32_t rtt = roundTrip(probeAt);
        const int64_t resultAt = probeAt + (rtt < 0 ? 5 * kS : rtt);
        tickUntil(resultAt - 1);
        rule.OnResult(address, rtt, resultAt);
        for (auto& a : rule.TakeDue(resultAt)) told.push_back({resultAt, a});
        probeAt = resultAt + kS;
    }
    tickUntil(untilMs);
    return told;
}

TEST(AlertRuleTest, ASteadyGoodLineIsNeverTold) {
    AlertRule rule;
    rule.Start();
    EXPECT_TRUE(Play(
                    rule, [](int64_t) { return 40; }, 30 * kMin)
                    .empty());
    EXPECT_TRUE(rule.BadNodes().empty());
}

TEST(AlertRuleTest, ThirtySecondsOfSilenceGiveOneBadAndOneRecoveredAtTheRightTimes) {
    AlertRule rule;
    rule.Start();
    // Silent from 90 s to 120 s.
    auto silence = [](int64_t t) { return t >= 90 * kS && t < 120 * kS ? -1 : 30; };
    const auto told = Play(rule, silence, 20 * kMin);
    ASSERT_EQ(told.size(), 2u);

    const auto& bad = told[0];
    EXPECT_EQ(bad.alert.kind, Kind::Bad);
    EXPECT_EQ(bad.alert.address, kNode);
    EXPECT_TRUE(bad.alert.lossBad);
    EXPECT_FALSE(bad.alert.latencyBad);
    // Told when it happens: within the silence, once enough losses are in the minute.
    EXPECT_GE(bad.alert.sinceMs, 90 * kS);
    EXPECT_LE(bad.alert.sinceMs, 120 * kS);
    EXPECT_EQ(bad.atMs, bad.alert.sinceMs);
    EXPECT_GE(bad.alert.figures.LossPercent(), 10.0);

    const auto& well = told[1];
    EXPECT_EQ(well.alert.kind, Kind::Recovered);
    EXPECT_FALSE(well.alert.lossBad);
    // Below both limits once enough answers followed the silence, well a minute later; told
    // five minutes after the bad one (the next second's check), with the time it got well.
    EXPECT_GE(well.alert.sinceMs, 120 * kS);
    EXPECT_LE(well.alert.sinceMs, 120 * kS + kMin);
    EXPECT_GE(well.atMs, bad.atMs + 5 * kMin);
    EXPECT_LE(well.atMs, bad.atMs + 5 * kMin + kS);
    EXPECT_LT(well.alert.figures.LossPercent(), 10.0);
}

TEST(AlertRuleTest, WithAShortGapTheRecoveryIsToldAMinuteAfterTheLineIsWell) {
    AlertRule::Limits limits;
    limits.minGapMs = 90 * kS;
    AlertRule rule(limits);
    rule.Start();
    auto silence = [](int64_t t) { return t >= 90 * kS && t < 120 * kS ? -1 : 30; };
    const auto told = Play(rule, silence, 10 * kMin);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].alert.kind, Kind::Recovered);
    EXPECT_GE(told[1].atMs - told[1].alert.sinceMs, kMin);
    EXPECT_LE(told[1].atMs - told[1].alert.sinceMs, kMin + 2 * kS);
}

// Loss and latency limits at their edges, over a whole minute of one kind of result.
TEST(AlertRuleTest, LimitsAreTheLossShareAndTheRatingBands) {
    struct Case {
        const char* what;
        int32_t roundTrip;  // of the answers
        int lossEvery;      // every n-th probe lost; 0 for none
        bool bad;
    };
    const Case cases[] = {
        {"fast, no loss", 30, 0, false},
        {"349 ms rates 勉强", 349, 0, false},
        {"350 ms rates 差", 350, 0, true},
        {"900 ms rates 糟糕", 900, 0, true},
        {"one in twelve lost (at most 8.3 %)", 30, 12, false},
        {"one in ten lost (10 %)", 30, 10, true},
        {"every probe lost", 30, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertRule::Limits limits;
        limits.minGapMs = 0;
        AlertRule rule(limits);
        rule.Start();
        int n = 0;
        int64_t t = 0;
        bool wentBad = false;
        // Results exactly one second apart keep the minute's share exact.
        for (; t <= 5 * kMin; t += kS) {
            ++n;
            const bool lost = c.lossEvery > 0 && n % c.lossEvery == 0;
            rule.OnResult(kNode, lost ? -1 : c.roundTrip, t);
            for (const auto& a : rule.TakeDue(t)) wentBad |= a.kind == Kind::Bad;
        }
        EXPECT_EQ(wentBad, c.bad);
        EXPECT_EQ(rule.IsBad(kNode), c.bad);
    }
}

TEST(AlertRuleTest, TheFirstMinuteIsNotJudged) {
    AlertRule rule;
    rule.Start();
    for (int64_t t = 0; t < kMin; t += 6 * kS) {
        EXPECT_FALSE(rule.OnResult(kNode, -1, t));
    }
    EXPECT_TRUE(rule.TakeDue(kMin - 1).empty());
    EXPECT_TRUE(rule.OnResult(kNode, -1, kMin));
    const auto told = rule.TakeDue(kMin);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].figures.LossPercent(), 100.0);
    EXPECT_FALSE(told[0].figures.averageMs);
}

TEST(AlertRuleTest, OneLossDuringTheMinuteOfHoldingStartsItAgain) {
    AlertRule::Limits limits;
    limits.minGapMs = 0;
    AlertRule rule(limits);
    rule.Start();
    // Bad for a while, then well except one loss 100 s into the good stretch: with under 10 %
    // in the minute that loss does not hold it back.
    auto line = [](int64_t t) {
        if (t >= 60 * kS && t < 90 * kS) return -1;
        return 30;
    };
    auto told = Play(rule, line, 6 * kMin);
    ASSERT_EQ(told.size(), 2u);
    const int64_t wellAt = told[1].alert.sinceMs;

    // The same with latency above the band for ten seconds inside the holding minute: the
    // average of the minute stays below 差, so it does not count either; a latency spike of
    // 30 s does.
    AlertRule spiky(limits);
    spiky.Start();
    auto slow = [&](int64_t t) {
        if (t >= 60 * kS && t < 90 * kS) return -1;
        if (t >= wellAt - 20 * kS && t < wellAt + 20 * kS) return 1500;
        return 30;
    };
    told = Play(spiky, slow, 8 * kMin);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_GT(told[1].alert.sinceMs, wellAt);
}

// However it flaps, two tellings for a node lie at least five minutes apart, they alternate
// bad and recovered, and a lasting change is told in the end.
TEST(AlertRuleTest, FlappingIsToldAtMostOnceInFiveMinutes) {
    struct Case {
        const char* what;
        int64_t downMs, upMs;
    };
    const Case cases[] = {
        {"silent 10 s, answering 10 s", 10 * kS, 10 * kS},
        {"silent 30 s, answering 30 s", 30 * kS, 30 * kS},
        {"silent 30 s, answering 90 s", 30 * kS, 90 * kS},
        {"silent 30 s, answering 150 s", 30 * kS, 150 * kS},
        {"silent 60 s, answering 4 min", 60 * kS, 4 * kMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertRule rule;
        rule.Start();
        const int64_t period = c.downMs + c.upMs;
        // Flaps for 40 minutes after a good first minute, then stays well.
        auto flap = [&](int64_t t) {
            if (t < kMin || t >= 41 * kMin) return 30;
            return (t - kMin) % period < c.downMs ? -1 : 30;
        };
        const auto told = Play(rule, flap, 60 * kMin);
        ASSERT_FALSE(told.empty());
        EXPECT_LE(told.size(), 40u / 5 + 2);
        for (size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].alert.kind, i % 2 == 0 ? Kind::Bad : Kind::Recovered);
            EXPECT_LE(told[i].alert.sinceMs, told[i].atMs);
            if (i > 0) {
                EXPECT_GE(told[i].atMs - told[i - 1].atMs, 5 * kMin);
            }
        }
        EXPECT_EQ(told.back().alert.kind, Kind::Recovered);
        EXPECT_FALSE(rule.IsBad(kNode));
    }
}

TEST(AlertRuleTest, NodesAreJudgedApartAndListedInTheOrderTheyWentBad) {
    AlertRule rule;
    rule.Start();
    for (int64_t t = 0; t <= 3 * kMin; t += kS) {
        rule.OnResult(kNode, t >= 100 * kS ? 500 : 20, t);
        rule.OnResult(kOther, t >= 80 * kS ? -1 : 20, t);
    }
    EXPECT_EQ(rule.BadNodes(), (std::vector<platform::Ipv4Address>{kOther, kNode}));
    const auto told = rule.TakeDue(3 * kMin);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].address, kOther);
    EXPECT_TRUE(told[0].lossBad);
    EXPECT_EQ(told[1].address, kNode);
    EXPECT_TRUE(told[1].latencyBad);
    EXPECT_FALSE(told[1].lossBad);
}

TEST(AlertRuleTest, StopForgetsEverythingAndANodeWithoutResultsIsForgotten) {
    AlertRule rule;
    EXPECT_FALSE(rule.OnResult(kNode, -1, 0));  // not measuring
    rule.Start();
    for (int64_t t = 0; t <= kMin; t += 6 * kS) rule.OnResult(kNode, -1, t);
    ASSERT_TRUE(rule.IsBad(kNode));
    // No result for over a minute (its worker was stopped): dropped, never told.
    EXPECT_TRUE(rule.TakeDue(2 * kMin + 1).empty());
    EXPECT_FALSE(rule.IsBad(kNode));
    EXPECT_FALSE(rule.FiguresOf(kNode));

    for (int64_t t = 3 * kMin; t <= 4 * kMin; t += 6 * kS) rule.OnResult(kNode, -1, t);
    ASSERT_TRUE(rule.IsBad(kNode));
    rule.Stop();
    EXPECT_FALSE(rule.Measuring());
    EXPECT_TRUE(rule.BadNodes().empty());
    EXPECT_TRUE(rule.TakeDue(4 * kMin).empty());
    rule.Start();
    EXPECT_TRUE(rule.BadNodes().empty());
}

}  // namespace
