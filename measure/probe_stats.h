#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/ipv4_address.h"
#include "probe_result.h"

// Running statistics of one address, folded from its probe results.
struct ProbeStats {
    platform::Ipv4Address address;
    int32_t probes;
    int32_t lastRoundTrip;     // -1 when the latest result was lost
    int32_t highestRoundTrip;  // -1 while no answer is known
    int32_t lowestRoundTrip;   // -1 while no answer is known
    int32_t longestRun;
    int32_t currentRun;
    int32_t lastLoss;  // value of probes at the latest loss
    int32_t losses;
    int32_t lastTtl;
    int32_t roundTripSum;
    int32_t row;  // list row that shows this address; -1 until it exists
};
static_assert(sizeof(ProbeStats) == 12 * 4, "ProbeStats is twelve 32-bit words");

using StatsMap = std::unordered_map<platform::Ipv4Address, ProbeStats>;

// Folds one result into the record of its address, creating the record when needed.
ProbeStats& UpdateStats(StatsMap& map, const ProbeResult& result);

// The rating of an average latency, best first: the lists' own bands.
enum class LatencyRating { kExcellent, kVeryGood, kGood, kFair, kMarginal, kPoor, kAwful };
LatencyRating RatingOf(uint32_t averageMs);
// Quality word for an average latency in milliseconds (its rating's word).
const char* RateLatency(uint32_t averageMs);
