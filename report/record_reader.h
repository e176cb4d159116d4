#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

struct sqlite3;

// Reads the measurement record, read-only, through its documented views only (samples,
// minutes, runs, alerts), all in one read transaction so that every query sees the same
// moment of a record that another program may be writing.
namespace report {

struct ResultRow {
    int64_t timeMs;
    std::string_view list, host, description, address;
    int32_t rttMs;  // -1 for a loss
    int32_t ttl;
    std::string_view router;  // empty when no router reported
};

struct MinuteRow {
    int64_t minuteMs;
    std::string_view list, host, description, address;
    int64_t probes, losses;
    std::optional<int32_t> rttMin, rttMax;
    std::optional<double> rttAvg, jitter;
};

struct RunRow {
    int64_t startMs;
    std::optional<int64_t> stopMs;
    int userType;
};

struct AlertRow {
    int64_t timeMs;
    std::string list, host, description, address, kind, detail;
};

// One hop of a route snapshot, from the routes view.
struct RouteRow {
    int64_t timeMs;
    std::string list, host, description, address;
    int hop;
    std::string hopAddress;  // empty when nobody answered
    int64_t sent, lost;
    std::optional<int32_t> rttMin, rttMax;
    std::optional<double> rttAvg, jitter;
    int lossBegins;
};

class RecordReader {
public:
    enum class OpenFailure { kMissing, kUnreadable };
    using Opened = Result<std::unique_ptr<RecordReader>, OpenFailure>;

    // Opens `path` read-only (never creates it); the failure's cause is SQLite's words.
    static Opened Open(const std::string& path);
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // The time of the oldest whole result, nullopt when there is none.
    std::optional<int64_t> EarliestResult();
    // Calls `row` for every result in [fromMs, toMs) in time order. The views in a row live
    // until the call returns. False on an SQLite error (see Cause()).
    bool ForEachResult(int64_t fromMs, int64_t toMs,
                       const std::function<void(const ResultRow&)>& row);
    // The same for minute summaries whose minute starts in [fromMs, toMs).
    bool ForEachMinute(int64_t fromMs, int64_t toMs,
                       const std::function<void(const MinuteRow&)>& row);
    // Measurements that overlap [fromMs, toMs), oldest first.
    std::optional<std::vector<RunRow>> Runs(int64_t fromMs, int64_t toMs);
    // Alerts in [fromMs, toMs); none when the record has no alerts yet.
    std::optional<std::vector<AlertRow>> Alerts(int64_t fromMs, int64_t toMs);

    // Hops of the route snapshots taken in [fromMs, toMs], newest snapshot first, hops in
    // order; none when the record has no routes view (written before routes were recorded).
    std::optional<std::vector<RouteRow>> Routes(int64_t fromMs, int64_t toMs);

    // SQLite's words for the last failure.
    const std::string& Cause() const { return cause_; }

private:
    explicit RecordReader(sqlite3* db) : db_(db) {}
    bool Fail();

    sqlite3* db_;
    std::string cause_;
};

}  // namespace report
