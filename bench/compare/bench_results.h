#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lab_config.h"
#include "platform/ipv4_address.h"

// The raw output of each tool in one common shape, and the figures the table shows.
namespace bench {

// One probe as a tool reported it.
struct Probe {
    int request = 0;   // which request to this host it was, from 1
    double rtt = -1;   // milliseconds as reported; negative: reported lost
    double atMs = -1;  // when the tool reported it (its own clock); negative: unknown
};

// Address -> its probes in request order.
using Series = std::map<platform::Ipv4Address, std::vector<Probe>>;

struct Cost {
    bool ok = false;
    double cpuSeconds = 0;        // the tool's process(es)
    double helperCpuSeconds = 0;  // our echo helper; 0 for the others
    long switches = 0;            // context switches of the tool's process(es)
    long helperSwitches = 0;
    long rssKiB = 0;  // peak resident set of the largest process
    long helperRssKiB = 0;
    double wallSeconds = 0;
};

struct Run {
    bool present = false;
    Series series;
    Cost cost;
    size_t Probes() const;
};

// compare_ours output: "r ADDRESS MICROSECONDS RTT" lines and a cost line.
Run ReadOurs(const std::string& path);
// A folder of iputils ping outputs (one file per host, with -D or without).
Run ReadPingFolder(const std::string& folder);
// fping -C N -q output: "ADDRESS : t t - t".
Run ReadFpingCounts(const std::string& path);
// fping -c N -D output: "[unix time] ADDRESS : [i], 64 bytes, T ms (...)" or "..., timed out".
Run ReadFpingTimed(const std::string& path);
// "cost key=value ..." as compare_run writes it; merged into `run`.
void ReadCost(const std::string& path, Run& run);

// Key=value pairs of the first line of `path` that starts with `tag`.
std::map<std::string, std::string> ReadTaggedLine(const std::string& path, const std::string& tag);

struct LossFigures {
    long hosts = 0;
    long probes = 0;
    long configuredLost = 0;
    long reportedLost = 0;
    long falseLoss = 0;    // configured to answer, reported lost
    long falseAnswer = 0;  // configured to drop, reported answered
};
// Whether the lab drops `request` (from 1) to a host that behaves as `b`.
bool ConfiguredDrop(const lab::HostBehaviour& b, int request);
// Over the hosts for which `select` holds.
template <class Select>
LossFigures Loss(const Run& run, const lab::LabConfig& config, Select select);

struct CadenceFigures {
    long intervals = 0;
    double meanMs = 0;       // mean per-host result interval
    double within = 0;       // share with |deviation| <= the tolerance
    double p99AbsDevMs = 0;  // 99th percentile of |deviation|
    double maxAbsDevMs = 0;
};
// Deviation of each interval from what the tool means to keep. `ownPace`: ours, a result
// `pauseMs` after the previous one plus this probe's round trip (the echo time-out when lost);
// otherwise a fixed period of `pauseMs` between sends, so replies follow it plus the change in
// round trip (pairs with a loss are left out).
CadenceFigures Cadence(const Run& run, bool ownPace, double pauseMs, double toleranceMs,
                       double timeoutMs);

// One echo request as the lab's TUN device saw it, with its reply.
struct WireProbe {
    double sentMs = 0;       // request left (capture clock, ms)
    double answeredMs = -1;  // reply came in; negative: no reply
    double RoundTrip() const { return answeredMs < 0 ? -1 : answeredMs - sentMs; }
};
// Address -> its requests in the order they left.
using Wire = std::map<platform::Ipv4Address, std::vector<WireProbe>>;

// A capture as `tcpdump -r FILE -n -tt --time-stamp-precision=nano` prints it, keeping only echo
// requests of ICMP length `length` (0: any) and their replies (matched by host, id and sequence).
Wire ReadWire(const std::string& path, int length);
// Requests sent within [fromMs, toMs].
long WireRequests(const Wire& wire, double fromMs, double toMs);

struct WireRttFigures {
    long probes = 0;     // probes the tool reported that the wire shows answered
    long exact = 0;      // of those: reported whole ms == floor(reply in - request out)
    long falseLoss = 0;  // of those: reported lost
    long unmatched = 0;  // reported probes with no request on the wire at their place
};
// The tool's k-th probe to a host against the k-th request to it on the wire, over the hosts for
// which `select(address)` holds.
template <class Select>
WireRttFigures WireRtt(const Run& run, const Wire& wire, Select select);

// Deviation of each interval between consecutive requests to a host on the wire from the tool's
// pace: `afterReply` (ours: the next request `pauseMs` after the previous answer, or after the
// time-out when it was lost), else a fixed period of `pauseMs`. meanMs is the mean gap.
CadenceFigures WireCadence(const Wire& wire, bool afterReply, double pauseMs, double toleranceMs,
                           double timeoutMs);

template <class Select>
WireRttFigures WireRtt(const Run& run, const Wire& wire, Select select) {
    WireRttFigures f;
    for (const auto& [address, probes] : run.series) {
        if (!select(address)) continue;
        const auto found = wire.find(address);
        for (const Probe& p : probes) {
            const size_t k = static_cast<size_t>(p.request - 1);
            if (found == wire.end() || p.request < 1 || k >= found->second.size()) {
                ++f.unmatched;
                continue;
            }
            const double wireRtt = found->second[k].RoundTrip();
            if (wireRtt < 0) continue;
            ++f.probes;
            if (p.rtt < 0) {
                ++f.falseLoss;
            } else if (std::floor(p.rtt) == std::floor(wireRtt)) {
                ++f.exact;
            }
        }
    }
    return f;
}

template <class Select>
LossFigures Loss(const Run& run, const lab::LabConfig& config, Select select) {
    LossFigures f;
    for (const auto& [address, probes] : run.series) {
        const lab::HostBehaviour* b = config.Find(address.NetworkOrder());
        if (!b || !select(*b)) continue;
        ++f.hosts;
        for (const Probe& p : probes) {
            const bool drop = ConfiguredDrop(*b, p.request);
            const bool lost = p.rtt < 0;
            ++f.probes;
            f.configuredLost += drop;
            f.reportedLost += lost;
            f.falseLoss += lost && !drop;
            f.falseAnswer += !lost && drop;
        }
    }
    return f;
}

}  // namespace bench
