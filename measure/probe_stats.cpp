#include "probe_stats.h"

#include "number_text.h"

ProbeStats& UpdateStats(StatsMap& map, const ProbeResult& result) {
    const int32_t t = result.roundTripTime;
    const auto address = platform::Ipv4Address::FromNetworkOrder(result.address);
    auto [it, isNew] = map.try_emplace(address);
    ProbeStats& s = it->second;
    if (isNew) {
        s = ProbeStats{address, 0, 0, t, t, 0, 0, 0, 0, 0, 0, -1};
    }

    s.lastTtl = static_cast<int32_t>(result.ttl);
    s.probes += 1;
    s.lastRoundTrip = t;
    if (t < 0) {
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
    if (s.currentRun > s.longestRun) s.longestRun = s.currentRun;
    return s;
}

RowTexts MakeRowTexts(const ProbeStats& s) {
    RowTexts texts;
    texts.currentLatency = s.lastRoundTrip >= 0 ? IntegerText(s.lastRoundTrip) + "ms" : "超时";

    const auto answered = static_cast<uint32_t>(s.probes - s.losses);
    if (answered == 0) {
        texts.averageLatency = "无";
    } else {
        uint32_t average = static_cast<uint32_t>(s.roundTripSum) / answered;
        texts.averageLatency =
            IntegerText(average) + "ms(" + std::string(RateLatency(average)) + ")";
    }

    double rate = s.probes == 0 ? 0.0 : static_cast<double>(s.losses) / s.probes * 100.0;
    texts.lossRate = FixedText(rate, 1) + "%";
    return texts;
}

const char* RateLatency(uint32_t averageMs) {
    struct Band {
        uint32_t below;
        const char* word;
    };
    static constexpr Band kBands[] = {
        {100, "非常好"}, {160, "很好"}, {250, "良好"}, {300, "一般"}, {350, "勉强"}, {400, "差"},
    };
    for (const Band& band : kBands) {
        if (averageMs < band.below) return band.word;
    }
    return "糟糕";
}
