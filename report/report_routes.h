#pragma once
#include <cstdint>

#include "record_reader.h"
#include "report_data.h"

// The route to each server node at the time of the report: the newest snapshot a route window
// recorded shortly before the span's end or, for a span that ends about now, a short trace.
namespace report {

// How long before the span's end a recorded snapshot still counts, and how close to now the
// end must be for a trace taken now to stand for it.
inline constexpr int64_t kRouteFreshMs = 10 * 60'000LL;

// Fills data.routes, one per server node of data.hosts. `traceNow` false: the record only.
// False on a read failure (reader.Cause() says why).
bool CollectRoutes(RecordReader& reader, ReportData& data, bool traceNow, int64_t nowMs);

}  // namespace report
