#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_figures.h"
#include "record_reader.h"

// Everything a report shows, gathered from the record for one span.
namespace report {

struct HostReport {
    std::string list, host, description, address;  // the latest description and address
    HostFigures figures;
};

struct RouterSeen {
    std::string list, host, router;  // router: "<node> <type> <code>" as recorded
    int64_t count = 0;
    int64_t firstMs = 0;
    int64_t lastMs = 0;
};

// One hop of a route: TTL `hop`, who answered (empty when nobody did), and its figures.
struct RouteHopRow {
    int hop = 0;
    std::string address;
    int64_t sent = 0;
    int64_t lost = 0;
    std::optional<int32_t> rttMin, rttMax;
    std::optional<double> rttAvg, jitter;
};

// The route to one server node at the time of the report.
struct RouteReport {
    enum class Source {
        kRecorded,  // a route window's snapshot from the record
        kTraced,    // traced while the report was written
        kNone,      // none recorded near the span's end, and not traced
        kFailed,    // tracing was tried but the echo helper could not be used
    };
    std::string list, host, description, address;
    Source source = Source::kNone;
    int64_t timeMs = 0;  // when the snapshot was taken
    std::vector<RouteHopRow> hops;
    int lossBegins = 0;   // the hop where loss begins and persists to the host; 0 none
    std::string failure;  // kFailed: the cause, in Chinese
};

struct ReportData {
    std::string version;
    int64_t fromMs = 0;
    int64_t toMs = 0;
    int64_t generatedMs = 0;
    std::vector<int> userTypes;  // of the measurements in the span, each once
    // Set when parts before this time came from minute summaries.
    std::optional<int64_t> minutesBeforeMs;
    std::vector<HostReport> hosts;  // server, telecom, netcom; in each, as first seen
    std::vector<RouterSeen> routers;
    std::vector<AlertRow> alerts;
    std::vector<RouteReport> routes;  // one per server node, in the nodes' order
};

// Pixel columns of a server node's plot.
inline constexpr int kPlotColumns = 480;

// Gathers the report over [fromMs, toMs): whole results where the record still holds them,
// minute summaries before. `eachResult` sees every whole result in time order (for the CSV).
// False on a read failure (reader.Cause() says why).
bool CollectReport(RecordReader& reader, int64_t fromMs, int64_t toMs, ReportData& data,
                   const std::function<void(const ResultRow&)>& eachResult);

}  // namespace report
