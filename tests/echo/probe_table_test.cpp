// The helper's probe table and send rate, without sockets: numbers, matching, deadlines,
// the reuse quarantine and the token bucket.
#include "probe_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "echo/echo_wire.h"
#include "send_rate.h"

namespace {

using echohelper::ProbeTable;
using echohelper::SendRate;

constexpr int64_t kSecond = 1000000000;
constexpr uint32_t kA = 0x0100a8c0;  // any two addresses
constexpr uint32_t kB = 0x0200a8c0;

ProbeTable::Probe MakeProbe(uint32_t address, uint16_t seq, int64_t sentNs, int64_t timeoutNs,
                            std::string token = "t") {
    return {std::move(token), address, seq, {1, 2, 3}, sentNs, sentNs + timeoutNs};
}

TEST(ProbeTable, FirstNumbersAreRandomAndEachAddressCountsOnItsOwn) {
    // Other seeds give other first numbers (64 tables: all equal would be a 2^-1000 chance).
    std::set<uint16_t> firsts;
    for (uint64_t seed = 0; seed < 64; ++seed) firsts.insert(*ProbeTable(seed).Claim(kA, 0));
    EXPECT_GT(firsts.size(), 32u);

    ProbeTable table(7);
    uint16_t a0 = *table.Claim(kA, 0);
    uint16_t b0 = *table.Claim(kB, 0);
    for (int i = 0; i < 1000; ++i) table.Claim(kB, 0);  // never moves A's counter
    EXPECT_EQ(*table.Claim(kA, 0), static_cast<uint16_t>(a0 + 1));
    EXPECT_EQ(*table.Claim(kB, 0), static_cast<uint16_t>(b0 + 1001));
}

TEST(ProbeTable, MatchingIsByAddressAndNumberAndEachProbeEndsOnce) {
    ProbeTable table(1);
    uint16_t a = *table.Claim(kA, 0);
    uint16_t b = *table.Claim(kB, 0);
    ASSERT_TRUE(table.Add(MakeProbe(kA, a, 0, kSecond, "a")));
    ASSERT_TRUE(table.Add(MakeProbe(kB, b, 0, 2 * kSecond, "b")));
    EXPECT_FALSE(table.Add(MakeProbe(kA, a, 0, kSecond, "again")));  // pair already in flight
    EXPECT_EQ(table.InFlight(), 2u);

    EXPECT_EQ(table.Find(kB, a), a == b ? table.Find(kB, b) : nullptr);
    ASSERT_NE(table.Find(kA, a), nullptr);
    EXPECT_EQ(table.Find(kA, a)->token, "a");
    EXPECT_EQ(table.NextDeadline(), kSecond);

    // Answered: gone, and its deadline with it.
    auto taken = table.Take(kA, a);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->token, "a");
    EXPECT_FALSE(table.Take(kA, a));
    EXPECT_EQ(table.NextDeadline(), 2 * kSecond);

    // Expired: handed out once, at its deadline and not before.
    EXPECT_FALSE(table.TakeExpired(2 * kSecond - 1));
    auto expired = table.TakeExpired(2 * kSecond);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->token, "b");
    EXPECT_FALSE(table.TakeExpired(100 * kSecond));
    EXPECT_FALSE(table.Find(kB, b));
    EXPECT_FALSE(table.NextDeadline());
    EXPECT_EQ(table.InFlight(), 0u);
}

TEST(ProbeTable, ANumberGoesToTheSameAddressAgainOnlyAfterTheQuarantine) {
    // Probes to one address as fast as the send rate allows, each answered at once: the
    // counter comes round after 65,536 probes (13 s), long before the quarantine is over.
    constexpr int64_t kStep = kSecond / platform::echo_wire::kMaxSendsPerSecond;
    ProbeTable table(3);
    std::map<uint16_t, int64_t> lastUse;
    int64_t now = 0;
    size_t refused = 0, claimed = 0;
    int64_t firstRefusal = -1;
    for (; now < 3 * ProbeTable::kReuseAfterNs; now += kStep) {
        auto seq = table.Claim(kA, now);
        if (!seq) {
            ++refused;
            if (firstRefusal < 0) firstRefusal = now;
            continue;
        }
        ++claimed;
        auto it = lastUse.find(*seq);
        if (it != lastUse.end()) {
            ASSERT_GE(now - it->second, ProbeTable::kReuseAfterNs) << "number " << *seq;
        }
        lastUse[*seq] = now;
        ASSERT_TRUE(table.Add(MakeProbe(kA, *seq, now, kSecond)));
        ASSERT_TRUE(table.Take(kA, *seq));
    }
    EXPECT_EQ(lastUse.size(), 65536u);
    // Refusals start when the counter comes round (up to one block of 4096 early: the first
    // block was entered part way), and stop: the numbers are used again.
    EXPECT_GE(firstRefusal, (65536 - 4096) * kStep);
    EXPECT_LT(firstRefusal, 65536 * kStep + kSecond);
    EXPECT_GT(refused, 0u);
    EXPECT_GT(claimed, 2 * 65536u);
    // Another address is not held up by this one's quarantine.
    EXPECT_TRUE(table.Claim(kB, now));
}

TEST(ProbeTable, ThePairOfAProbeStillInFlightIsNeverHandedOut) {
    // A helper stopped far longer than any time-out still holds its old probe when the
    // counter comes round: that number is refused rather than shared.
    ProbeTable table(5);
    uint16_t first = *table.Claim(kA, 0);
    ASSERT_TRUE(table.Add(MakeProbe(kA, first, 0, kSecond)));
    int64_t now = 0;
    for (int i = 1; i < 65536; ++i) {
        now += kSecond / 500;  // round in 131 s: no number is held back by the quarantine
        auto seq = table.Claim(kA, now);
        ASSERT_TRUE(seq);
        ASSERT_NE(*seq, first);
    }
    now += 2 * ProbeTable::kReuseAfterNs;
    EXPECT_FALSE(table.Claim(kA, now));
    ASSERT_TRUE(table.TakeExpired(now));
    EXPECT_EQ(table.Claim(kA, now), first);
}

TEST(ProbeTable, RecordsOfQuietAddressesAreForgotten) {
    ProbeTable table(9);
    for (uint32_t i = 0; i < 1000; ++i) table.Claim(0x0a000000u + i, 0);
    uint16_t held = *table.Claim(kB, 0);
    ASSERT_TRUE(table.Add(MakeProbe(kB, held, 0, 20 * kSecond)));
    EXPECT_EQ(table.AddressesKept(), 1001u);
    // Still within the quarantine: kept.
    table.Claim(0x0a000000u, ProbeTable::kReuseAfterNs - 1);
    EXPECT_EQ(table.AddressesKept(), 1001u);
    // Past it: only the address with a probe in flight and those claimed since stay.
    table.Claim(kA, ProbeTable::kReuseAfterNs + 20 * kSecond);
    EXPECT_EQ(table.AddressesKept(), 3u);
    EXPECT_TRUE(table.Find(kB, held));
}

TEST(SendRate, BurstThenTheRateAndNeverMoreInAnySpan) {
    constexpr int64_t kStep = kSecond / 5000;  // 200 µs
    SendRate rate(5000, 5000, 0);
    // Full at the start: 5000 at once, then nothing until a send's worth of time passes.
    int burst = 0;
    while (rate.Take(0)) ++burst;
    EXPECT_EQ(burst, 5000);
    EXPECT_EQ(rate.NextNs(0), kStep);
    EXPECT_FALSE(rate.Take(kStep - 1));
    EXPECT_TRUE(rate.Take(kStep));
    // Asked for all the time (every 10 µs for 3 s): the rate, no more.
    int sent = 0;
    for (int64_t t = kStep; t <= 3 * kSecond + kStep; t += 10000) sent += rate.Take(t) ? 1 : 0;
    EXPECT_EQ(sent, 15000);
    // A quiet spell fills it up to the burst, not beyond.
    int64_t later = 100 * kSecond;
    int again = 0;
    while (rate.Take(later)) ++again;
    EXPECT_EQ(again, 5000);
    EXPECT_EQ(rate.NextNs(later), later + kStep);
}

}  // namespace
