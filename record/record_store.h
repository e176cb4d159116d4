#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/ipv4_address.h"
#include "record_fault.h"

namespace record {

// One probe result to be written.
struct ResultEntry {
    int list;  // 0 server, 1 telecom, 2 netcom
    std::string host;
    std::string description;
    platform::Ipv4Address address;
    int64_t timeMs;
    int32_t rtt;  // ms; negative for a loss
    uint32_t ttl;
    platform::Ipv4Address routerNode;  // 0.0.0.0 when no router reported
    uint8_t routerType;
    uint8_t routerCode;
};
struct RunStartEntry {
    int64_t timeMs;
    int userType;
};
struct RunStopEntry {
    int64_t timeMs;
};
struct AlertEntry {
    int list;
    std::string host;
    std::string description;
    platform::Ipv4Address address;
    int64_t timeMs;
    std::string kind;  // "bad" or "recovered"
    std::string detail;
};
struct RouteHopEntry {
    int hop;
    platform::Ipv4Address address;  // 0.0.0.0 when nobody answered
    uint32_t sent, lost;
    int32_t rttMin, rttMax;  // -1 when nobody answered
    double rttAvg;
    double jitter;  // negative with fewer than two answers
};
// One snapshot of a route window: every hop it shows at one time.
struct RouteEntry {
    int list;
    std::string host;
    std::string description;
    platform::Ipv4Address address;
    int64_t timeMs;
    int lossBegins;  // 0: no loss that persists to the host
    std::vector<RouteHopEntry> hops;
};
struct ClearEntry {};
using Entry =
    std::variant<ResultEntry, RunStartEntry, RunStopEntry, AlertEntry, ClearEntry, RouteEntry>;

// How long the record keeps what, and how large it may grow.
struct Retention {
    int64_t fullMs = 7LL * 24 * 3600 * 1000;      // samples at full resolution
    int64_t minutesMs = 90LL * 24 * 3600 * 1000;  // per-minute summaries, runs, alerts
    int64_t capBytes = 200LL * 1000 * 1000;       // past this the oldest go first
};

// The record file, opened for writing on one thread. Not thread-safe.
class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens `path`, making its folder and the file when missing. A damaged file is renamed
    // aside (its name gets the time) and a new one begun: that is reported in `notice` and the
    // store is usable. A file of a newer schema is left as it is. Returns the fault that leaves
    // the store unusable, or nothing when it is ready.
    std::optional<Fault> Open(const std::string& path, std::optional<Fault>& notice, int64_t nowMs);
    bool IsOpen() const { return db_ != nullptr; }
    void Close();

    // Writes `entries` in one transaction; on failure nothing of them is kept.
    std::optional<Fault> Write(const std::vector<Entry>& entries);
    // Summarises every host's minute that is still open (before closing, or at Stop).
    std::optional<Fault> SummariseOpenMinutes();
    // Drops what is past its time, then the oldest while the file is over the cap.
    std::optional<Fault> ApplyRetention(int64_t nowMs, const Retention& retention);

    sqlite3* Handle() const { return db_; }
    const std::string& Path() const { return path_; }

private:
    std::optional<Fault> Prepare();
    std::optional<Fault> FaultOf(int code, const std::string& message) const;
    int64_t HostId(int list, const std::string& host, const std::string& description,
                   platform::Ipv4Address address);
    bool WriteResult(const ResultEntry& e);
    bool WriteRoute(const RouteEntry& e);  // record_routes.cpp
    bool Summarise(int64_t host, int64_t fromMs, int64_t toMs);
    bool ClearAll();
    bool RepairMinutes(int64_t nowMs);
    int64_t UsedBytes();
    bool DeleteOldest(int64_t beforeMs);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string error_;
    int errorCode_ = SQLITE_OK;
    sqlite3_stmt* insertSample_ = nullptr;
    sqlite3_stmt* insertHost_ = nullptr;
    sqlite3_stmt* selectHost_ = nullptr;
    sqlite3_stmt* readMinute_ = nullptr;
    sqlite3_stmt* writeMinute_ = nullptr;
    // Host keys by (list, address), then by host text and description: a result finds its key
    // without building a text.
    struct KnownHost {
        std::string host;
        std::string description;
        int64_t id;
    };
    std::unordered_map<uint64_t, std::vector<KnownHost>> hostIds_;
    // Per host, the start of the minute of its newest sample written by this store: when a
    // later minute begins, the earlier one is summarised.
    std::unordered_map<int64_t, int64_t> openMinute_;
    int64_t runId_ = 0;  // the run this store started and has not stopped
};

}  // namespace record
