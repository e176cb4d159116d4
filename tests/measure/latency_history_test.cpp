#include "latency_history.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

// Shows a sample in gtest's messages.
void PrintTo(const LatencyHistory::Sample& s, std::ostream* os) {
    *os << "{" << s.timeMs << " ms, " << s.roundTrip << "}";
}

namespace {

using Sample = LatencyHistory::Sample;

std::vector<Sample> Read(const LatencyHistory& h, platform::Ipv4Address address) {
    std::vector<Sample> out;
    h.Read(address, out);
    return out;
}

// What the history must hold, kept the plain way: every sample, then the newest kCapacity of
// those within kSpanMs of the newest, on 10 ms ticks.
struct Reference {
    std::deque<Sample> all;
    void Append(int32_t rtt, int64_t sinceStartMs) {
        int64_t at = sinceStartMs / LatencyHistory::kTickMs * LatencyHistory::kTickMs;
        if (!all.empty()) at = std::max(at, all.back().timeMs);
        all.push_back({at, rtt < 0 ? -1 : std::min(rtt, 65534)});
    }
    std::vector<Sample> Expected() const {
        std::vector<Sample> out;
        if (all.empty()) return out;
        const int64_t newest = all.back().timeMs;
        for (const Sample& s : all) {
            if (newest - s.timeMs <= LatencyHistory::kSpanMs) out.push_back(s);
        }
        if (out.size() > LatencyHistory::kCapacity) {
            out.erase(out.begin(), out.end() - LatencyHistory::kCapacity);
        }
        return out;
    }
};

constexpr auto kHost = platform::Ipv4Address::FromOctets(192, 168, 1, 1);
constexpr auto kOther = platform::Ipv4Address::FromOctets(192, 168, 1, 2);
constexpr auto kUnseen = platform::Ipv4Address::FromOctets(192, 168, 1, 3);
constexpr int64_t kStart = 5'000'000;  // any monotonic clock value

}  // namespace

TEST(LatencyHistory, KeepsRoundTripsAndLossesOnTicksSinceTheStart) {
    LatencyHistory h;
    h.Clear(kStart);
    h.Append(kHost, 35, kStart + 1004);
    h.Append(kHost, -1, kStart + 2039);     // lost
    h.Append(kHost, 0, kStart + 3040);      // an answer in under a millisecond
    h.Append(kHost, 70000, kStart + 4000);  // beyond 16 bits: the largest that fits
    h.Append(kOther, 12, kStart + 4100);    // another host apart
    EXPECT_EQ(Read(h, kHost),
              (std::vector<Sample>{{1000, 35}, {2030, -1}, {3040, 0}, {4000, 65534}}));
    EXPECT_EQ(Read(h, kOther), (std::vector<Sample>{{4100, 12}}));
    EXPECT_TRUE(Read(h, kUnseen).empty());
    EXPECT_EQ(h.AppendedCount(kHost), 4u);
    EXPECT_EQ(h.AppendedCount(kUnseen), 0u);
    EXPECT_EQ(h.HostCount(), 2u);
    EXPECT_EQ(h.SinceStart(kStart + 9), 9);
}

TEST(LatencyHistory, ClearForgetsEveryHostAndRestartsTime) {
    LatencyHistory h;
    h.Clear(kStart);
    h.Append(kHost, 35, kStart + 1000);
    h.Clear(kStart + 50'000);
    EXPECT_TRUE(Read(h, kHost).empty());
    EXPECT_EQ(h.AppendedCount(kHost), 0u);
    EXPECT_EQ(h.HostCount(), 0u);
    h.Append(kHost, 40, kStart + 51'000);
    h.Append(kHost, 41, kStart + 49'000);  // stamped before the newest: taken as the newest
    h.Append(kHost, 42, kStart + 10);      // before the start: at the start, then as newest
    EXPECT_EQ(Read(h, kHost), (std::vector<Sample>{{1000, 40}, {1000, 41}, {1000, 42}}));
}

TEST(LatencyHistory, DropsWhatIsOlderThanTheSpan) {
    LatencyHistory h;
    h.Clear(0);
    h.Append(kHost, 10, 0);
    h.Append(kHost, 11, 300'000);
    h.Append(kHost, 12, 600'000);  // exactly the span after the first: all kept
    EXPECT_EQ(Read(h, kHost).size(), 3u);
    h.Append(kHost, 13, 600'010);
    EXPECT_EQ(Read(h, kHost), (std::vector<Sample>{{300'000, 11}, {600'000, 12}, {600'010, 13}}));
    // After a silence longer than the span only the new result is left (and the step from
    // the previous one, too long for 16 bits, is never stored).
    h.Append(kHost, 14, 2'000'000);
    EXPECT_EQ(Read(h, kHost), (std::vector<Sample>{{2'000'000, 14}}));
}

TEST(LatencyHistory, KeepsTheNewestSamplesWhenFull) {
    // Two workers feeding one address give two results a second: the newest 600 remain.
    LatencyHistory h;
    h.Clear(0);
    for (int i = 0; i < 1500; ++i) h.Append(kHost, i % 300, i * 500);
    const auto samples = Read(h, kHost);
    ASSERT_EQ(samples.size(), LatencyHistory::kCapacity);
    EXPECT_EQ(samples.front().timeMs, (1500 - 600) * 500);
    EXPECT_EQ(samples.back().timeMs, 1499 * 500);
    EXPECT_EQ(h.AppendedCount(kHost), 1500u);
}

TEST(LatencyHistory, MatchesThePlainModelOverRandomRuns) {
    // Paces from bursts to long silences, so rings wrap, grow after wrapping and drop by age
    // and by count in every order.
    const struct {
        int minStepMs, maxStepMs;
    } paces[] = {{0, 20}, {900, 1400}, {990, 6000}, {50'000, 200'000}, {0, 700'000}};
    std::mt19937 random(20261213);
    for (const auto& pace : paces) {
        LatencyHistory h;
        Reference model;
        h.Clear(kStart);
        int64_t now = kStart;
        std::uniform_int_distribution<int> step(pace.minStepMs, pace.maxStepMs);
        std::uniform_int_distribution<int> rtt(-1, 2000);
        for (int i = 0; i < 5000; ++i) {
            // Now and then a pace of its own: a burst of quick results.
            now += (i / 700) % 2 ? step(random) / 50 : step(random);
            const int r = rtt(random);
            h.Append(kHost, r, now);
            model.Append(r, now - kStart);
            if (i % 97 == 0 || i == 4999) {
                ASSERT_EQ(Read(h, kHost), model.Expected())
                    << "pace " << pace.minStepMs << ".." << pace.maxStepMs << ", result " << i;
            }
        }
    }
}

TEST(LatencyHistory, MemoryGrowsWithHostsNotWithResults) {
    LatencyHistory h;
    h.Clear(0);
    for (int second = 0; second < 1200; ++second) {
        for (uint32_t host = 0; host < 50; ++host) {
            h.Append(platform::Ipv4Address::FromNetworkOrder(host), 20, second * 1000LL);
        }
    }
    const size_t full = h.MemoryBytes();
    for (int second = 1200; second < 2400; ++second) {
        for (uint32_t host = 0; host < 50; ++host) {
            h.Append(platform::Ipv4Address::FromNetworkOrder(host), 20, second * 1000LL);
        }
    }
    EXPECT_EQ(h.MemoryBytes(), full);
    EXPECT_LE(full, 50 * (LatencyHistory::kCapacity * 4 + 128) + 1024);
}
