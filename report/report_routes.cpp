/*
 * Builds data.routes with one entry per host of the "server" list, kept in the hosts' order. Each
 * entry is filled from the newest snapshot recorded within kRouteFreshMs before the span's end.
 * When asked, and when the span ends near now, the entries still without a source are traced live,
 * and the results are handed back in the same order.
 */
#include "report_routes.h"

#include "route_now.h"

namespace report {

bool CollectRoutes(RecordReader& reader, ReportData& data, bool traceNow, int64_t nowMs) {
    data.routes.clear();
    for (const HostReport& h : data.hosts) {
        if (h.list != "server") continue;
        RouteReport r;
        r.list = h.list;
        r.host = h.host;
        r.description = h.description;
        r.address = h.address;
        data.routes.push_back(std::move(r));
    }
    if (data.routes.empty()) return true;

    const auto rows = reader.Routes(data.toMs - kRouteFreshMs, data.toMs);
    if (!rows) return false;
    // Rows come newest snapshot first: a node takes the hops of its first snapshot only.
    for (RouteReport& r : data.routes) {
        for (const RouteRow& row : *rows) {
            if (row.list != r.list || row.address != r.address) continue;
            if (r.source == RouteReport::Source::kNone) {
                r.source = RouteReport::Source::kRecorded;
                r.timeMs = row.timeMs;
                r.lossBegins = row.lossBegins;
            }
            // A row from an older snapshot ends this node's hops, so the rows of one snapshot must
            // share a timeMs and come together.
            if (row.timeMs != r.timeMs) break;
            r.hops.push_back({row.hop, row.hopAddress, row.sent, row.lost, row.rttMin, row.rttMax,
                              row.rttAvg, row.jitter});
        }
    }

    // A trace now stands for the span's end only when that end is about now.
    if (!traceNow || data.toMs < nowMs - kRouteFreshMs) return true;
    std::vector<RouteReport> missing;
    for (const RouteReport& r : data.routes) {
        if (r.source == RouteReport::Source::kNone) missing.push_back(r);
    }
    TraceRoutesNow(missing);
    size_t next = 0;
    for (RouteReport& r : data.routes) {
        // missing holds the same entries in the same order, so next walks it in step.
        if (r.source == RouteReport::Source::kNone) r = std::move(missing[next++]);
    }
    return true;
}

}  // namespace report
