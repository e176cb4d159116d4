/*
 * Folds probe results into running statistics per address, and maps an average latency to a rating
 * band and that band's word.
 */
#include "probe_stats.h"

#include "texts/string_table.h"

ProbeStats& UpdateStats(StatsMap& map, const ProbeResult& result) {
    const int32_t t = result.roundTripTime;
    const auto address = platform::Ipv4Address::FromNetworkOrder(result.address);
    auto [it, isNew] = map.try_emplace(address);
    ProbeStats& s = it->second;
    if (isNew) {
        // A new record starts with highest and lowest set to the first round trip, so a first loss
        // leaves both at -1 until an answer comes; row -1 means no list row yet.
        s = ProbeStats{address, 0, 0, t, t, 0, 0, 0, 0, 0, 0, -1};
    }

    s.lastTtl = static_cast<int32_t>(result.ttl);
    s.probes += 1;
    s.lastRoundTrip = t;
    if (t < 0) {
        // Holds the probe count at the loss; a loss on the third probe stores 3.
        s.lastLoss = s.probes;
        s.losses += 1;
        s.currentRun = 0;
    } else {
        // Unsigned addition: the sum is read back as an unsigned value, and must not overflow
        // into undefined behaviour on a very long run.
        s.roundTripSum =
            static_cast<int32_t>(static_cast<uint32_t>(s.roundTripSum) + static_cast<uint32_t>(t));
        s.currentRun += 1;
        if (t > s.highestRoundTrip) s.highestRoundTrip = t;
        if (t < s.lowestRoundTrip || s.lowestRoundTrip == -1) s.lowestRoundTrip = t;
    }
    // longestRun is updated on every result, losses included.
    if (s.currentRun > s.longestRun) s.longestRun = s.currentRun;
    return s;
}

LatencyRating RatingOf(uint32_t averageMs) {
    struct Band {
        uint32_t below;
        LatencyRating rating;
    };
    static constexpr Band kBands[] = {
        {100, LatencyRating::kExcellent}, {160, LatencyRating::kVeryGood},
        {250, LatencyRating::kGood},      {300, LatencyRating::kFair},
        {350, LatencyRating::kMarginal},  {400, LatencyRating::kPoor},
    };
    for (const Band& band : kBands) {
        // Bands are tried in ascending order and the first bound above the average wins; 160 is
        // not below 160 but is below 250, so it rates kGood.
        if (averageMs < band.below) return band.rating;
    }
    return LatencyRating::kAwful;
}

const char* RateLatency(uint32_t averageMs) {
    static constexpr int kWords[] = {
        IDS_RATING_EXCELLENT, IDS_RATING_VERY_GOOD, IDS_RATING_GOOD,  IDS_RATING_FAIR,
        IDS_RATING_MARGINAL,  IDS_RATING_POOR,      IDS_RATING_AWFUL,
    };
    // kWords follows the enum's order, so the rating's value indexes its word.
    return StringText(kWords[static_cast<int>(RatingOf(averageMs))]);
}
