/*
 * Checks UpdateStats and the list-column texts built from a ProbeStats record. Feed pushes a
 * sequence of round trips for one address into a StatsMap through UpdateStats, and CellText with
 * ColumnWithHeader turns the record into the current, average and loss texts that the shared
 * examples compare. Other checks cover run and loss counting, separate records per address, an
 * average past the signed range, texts for unknown figures, and RateLatency's bands.
 */
#include "probe_stats.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "list_columns.h"
#include "tests/support/stats_examples.h"

namespace {

constexpr uint32_t kAddress = 0x0A02000A;  // some address; only its identity matters here
// Round trip of a lost probe, as UpdateStats receives it.
constexpr int kLost = -1;

// The table's key of the address a result carries.
constexpr platform::Ipv4Address Key(uint32_t address) {
    return platform::Ipv4Address::FromNetworkOrder(address);
}

// Every answer carries TTL 57 and every loss TTL 0; the returned record is a copy taken after the
// last result.
ProbeStats Feed(const std::vector<int>& roundTrips, StatsMap& map) {
    for (int t : roundTrips) {
        UpdateStats(map, ProbeResult{kAddress, t, t < 0 ? 0u : 57u});
    }
    return map.at(Key(kAddress));
}

// Parameterised by the shared examples; each instance is named after its param.name.
class StatsSequence : public testing::TestWithParam<support::StatsExample> {};

TEST_P(StatsSequence, GivesTheColumnTexts) {
    StatsMap map;
    const ProbeStats stats = Feed(GetParam().roundTrips, map);
    EXPECT_EQ(CellText(ColumnWithHeader(IDS_COLUMN_CURRENT), {&stats, std::nullopt}),
              GetParam().current);
    EXPECT_EQ(CellText(ColumnWithHeader(IDS_COLUMN_AVERAGE), {&stats, std::nullopt}),
              GetParam().average);
    EXPECT_EQ(CellText(ColumnWithHeader(IDS_COLUMN_LOSS), {&stats, std::nullopt}), GetParam().loss);
}

INSTANTIATE_TEST_SUITE_P(Sequences, StatsSequence, testing::ValuesIn(support::StatsExamples()),
                         [](const testing::TestParamInfo<support::StatsExample>& info) {
                             return std::string(info.param.name);
                         });

TEST(StatsUpdate, TracksRunsExtremesAndLosses) {
    StatsMap map;
    // Traced: the four answers 30, 10, 20, 5 sum to 65 and range from 5 to 30; the losses are
    // probes 1 and 5, so lastLoss is 5; the answers 30, 10, 20 form the longest run of 3, and the
    // final 5 opens a run of 1.
    ProbeStats s = Feed({kLost, 30, 10, 20, kLost, 5}, map);
    EXPECT_EQ(s.address, Key(kAddress));
    EXPECT_EQ(s.probes, 6);
    EXPECT_EQ(s.losses, 2);
    EXPECT_EQ(s.lastLoss, 5);
    EXPECT_EQ(s.roundTripSum, 65);
    EXPECT_EQ(s.highestRoundTrip, 30);  // the first loss left -1, the first answer replaced it
    EXPECT_EQ(s.lowestRoundTrip, 5);
    EXPECT_EQ(s.longestRun, 3);
    EXPECT_EQ(s.currentRun, 1);
    EXPECT_EQ(s.lastRoundTrip, 5);
    EXPECT_EQ(s.lastTtl, 57);
    // A record that UpdateStats creates starts with row -1.
    EXPECT_EQ(s.row, -1);
}

TEST(StatsUpdate, KeepsAddressesApartAndKeepsTheRow) {
    StatsMap map;
    UpdateStats(map, ProbeResult{1, 10, 64});
    // The row set by hand must survive later updates of the same address.
    map.at(Key(1)).row = 4;
    UpdateStats(map, ProbeResult{2, kLost, 0});
    ProbeStats& first = UpdateStats(map, ProbeResult{1, 20, 64});
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(first.row, 4);
    EXPECT_EQ(first.probes, 2);
    EXPECT_EQ(map.at(Key(2)).losses, 1);
    EXPECT_EQ(map.at(Key(2)).lastTtl, 0);
}

TEST(StatsUpdate, AverageIsUnsignedPastTheSignedRange) {
    // Long high-latency runs push the sum past 2^31; the average must still come out right.
    StatsMap map;
    // Two answers of 2,000,000,000 sum to 4,000,000,000, beyond int32's 2,147,483,647; the average
    // must still read 2000000000 and fall in the top band.
    UpdateStats(map, ProbeResult{kAddress, 2'000'000'000, 64});
    ProbeStats s = UpdateStats(map, ProbeResult{kAddress, 2'000'000'000, 64});
    EXPECT_EQ(CellText(ColumnWithHeader(IDS_COLUMN_AVERAGE), {&s, std::nullopt}),
              "2000000000ms(糟糕)");
}

// A figure beside the lists' own (jitter) is written with one decimal, and as 无 while it is
// not known; so is every column of a host without statistics.
TEST(ListColumns, FiguresNotKnownYetSayNone) {
    const ListColumn& jitter = ColumnWithHeader(IDS_JITTER_HEADER);
    struct Case {
        std::optional<double> jitterMs;
        const char* text;
    };
    const Case cases[] = {{std::nullopt, "无"}, {1.5, "1.5ms"}, {0.04, "0.0ms"}, {12.36, "12.4ms"}};
    for (const Case& c : cases) {
        // Jitter is written from the optional alone, with one decimal: 0.04 rounds to 0.0 and
        // 12.36 to 12.4.
        EXPECT_EQ(CellText(jitter, {nullptr, c.jitterMs}), c.text);
    }
    for (const ListColumn& column : kListColumns) {
        // Only columns with a text function are checked; with no stats and no jitter each must
        // show the unknown word.
        if (column.text) {
            EXPECT_EQ(CellText(column, {}), "无") << column.header;
        }
    }
}

TEST(RateLatency, BandBoundaries) {
    struct Band {
        uint32_t ms;
        const char* word;
    };
    // Band edges: below 100, 100 to 159, 160 to 249, 250 to 299, 300 to 349, 350 to 399, and 400
    // up to the uint32 maximum.
    const Band bands[] = {{0, "非常好"}, {99, "非常好"},       {100, "很好"}, {159, "很好"},
                          {160, "良好"}, {249, "良好"},        {250, "一般"}, {299, "一般"},
                          {300, "勉强"}, {349, "勉强"},        {350, "差"},   {399, "差"},
                          {400, "糟糕"}, {4294967295u, "糟糕"}};
    for (const Band& b : bands) {
        EXPECT_STREQ(RateLatency(b.ms), b.word) << b.ms << " ms";
    }
}

}  // namespace
