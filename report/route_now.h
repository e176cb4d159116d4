#pragma once
#include <cstdint>
#include <vector>

#include "report_data.h"

// A short trace of the routes to several hosts at once, for a report written while no route
// window had recorded one: every hop (TTL 1 up to the host, at most 30) gets about ten probes,
// one a second, through the same unprivileged echo helper as the measurement. All hosts and
// hops are probed in parallel, so the whole trace ends in bounded time whatever the count.
namespace report {

struct RouteTraceOptions {
    int probesPerHop = 10;
    uint32_t intervalMs = 1000;
    uint32_t timeoutMs = 1000;
    int maxHops = 30;
};

// Traces each route in `routes` (their `address` set, dotted) and fills its hops, loss-begins
// hop, time and source: kTraced, or kFailed with the cause when the helper cannot be used.
void TraceRoutesNow(std::vector<RouteReport>& routes, const RouteTraceOptions& options = {});

}  // namespace report
