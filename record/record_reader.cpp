/*
 * Reads one host's history on a lazily opened read-only connection. Ready opens it and checks the
 * schema version before each read, and closes it whenever the version is missing or different so
 * that the next call tries again. A (list, address) pair can map to several host keys. HostIds
 * finds them, each read method queries every key, and the appended rows are then merged back into
 * time order.
 */
#include "record_reader.h"

#include <algorithm>

#include "record_schema.h"

namespace record {
namespace {

// Finalizes its statement on scope exit. A failed prepare leaves st null.
struct Statement {
    sqlite3_stmt* st = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Statement() { sqlite3_finalize(st); }
};

}  // namespace

RecordReader::~RecordReader() {
    if (db_) sqlite3_close_v2(db_);
}

// Called before every read, so a record created or replaced while the window runs is picked up on
// the next read.
bool RecordReader::Ready() {
    if (!db_) {
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // A failed open can still produce a handle, which is closed here.
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return false;
        }
        // A busy record is waited on for up to 200 ms before a read fails.
        sqlite3_busy_timeout(db_, 200);
    }
    int code = SQLITE_OK;
    const int version = SchemaVersion(db_, code);
    if (code != SQLITE_OK || version != kSchemaVersion) {
        // Not yet made, set aside, or of another program: look again next time.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

// All keys recorded for the pair; the result is empty when the host was never written.
std::vector<int64_t> RecordReader::HostIds(int list, const std::string& address) {
    std::vector<int64_t> ids;
    Statement q(db_, "SELECT id FROM host WHERE list = ? AND address = ?");
    sqlite3_bind_int(q.st, 1, list);
    // SQLITE_STATIC is used because address outlives the statement.
    sqlite3_bind_text(q.st, 2, address.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(q.st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(q.st, 0));
    return ids;
}

bool RecordReader::ReadSamples(int list, const std::string& address, int64_t fromMs, int64_t toMs,
                               std::vector<Point>& out) {
    if (!Ready()) return false;
    const std::vector<int64_t> ids = HostIds(list, address);
    // Only the rows appended by this call are sorted, and earlier contents of out are left in
    // place.
    const size_t first = out.size();
    Statement q(db_, "SELECT t, rtt FROM sample WHERE host = ? AND t >= ? AND t < ? ORDER BY t");
    for (int64_t id : ids) {
        sqlite3_reset(q.st);
        sqlite3_bind_int64(q.st, 1, id);
        sqlite3_bind_int64(q.st, 2, fromMs);
        sqlite3_bind_int64(q.st, 3, toMs);
        while (sqlite3_step(q.st) == SQLITE_ROW) {
            out.push_back(
                {sqlite3_column_int64(q.st, 0),
                 sqlite3_column_type(q.st, 1) == SQLITE_NULL ? -1 : sqlite3_column_int(q.st, 1)});
        }
    }
    // A host whose description changed has several keys; their samples interleave in time.
    if (ids.size() > 1) {
        // Each key's rows are already time-ordered, so only interleaving across keys needs fixing.
        // Example: key 3 gives 10 and 30 and key 7 gives 20, appended as 10, 30, 20 and sorted to
        // 10, 20, 30.
        std::stable_sort(out.begin() + static_cast<long>(first), out.end(),
                         [](const Point& a, const Point& b) { return a.timeMs < b.timeMs; });
    }
    return true;
}

bool RecordReader::ReadMinutes(int list, const std::string& address, int64_t fromMs, int64_t toMs,
                               std::vector<Minute>& out) {
    if (!Ready()) return false;
    const std::vector<int64_t> ids = HostIds(list, address);
    const size_t first = out.size();
    Statement q(db_,
                "SELECT m, probes, losses, rtt_min, rtt_max, coalesce(rtt_avg, 0) FROM minute "
                "WHERE host = ? AND m >= ? AND m < ? ORDER BY m");
    for (int64_t id : ids) {
        sqlite3_reset(q.st);
        sqlite3_bind_int64(q.st, 1, id);
        sqlite3_bind_int64(q.st, 2, fromMs);
        sqlite3_bind_int64(q.st, 3, toMs);
        while (sqlite3_step(q.st) == SQLITE_ROW) {
            // A NULL minimum means the minute had no answer; rttMin and rttMax are then -1 and the
            // average is 0 through coalesce.
            const bool none = sqlite3_column_type(q.st, 3) == SQLITE_NULL;
            out.push_back({sqlite3_column_int64(q.st, 0), sqlite3_column_int(q.st, 1),
                           sqlite3_column_int(q.st, 2), none ? -1 : sqlite3_column_int(q.st, 3),
                           none ? -1 : sqlite3_column_int(q.st, 4),
                           sqlite3_column_double(q.st, 5)});
        }
    }
    if (ids.size() > 1) {
        std::stable_sort(out.begin() + static_cast<long>(first), out.end(),
                         [](const Minute& a, const Minute& b) { return a.minuteMs < b.minuteMs; });
    }
    return true;
}

bool RecordReader::ReadAlerts(int list, const std::string& address, int64_t fromMs, int64_t toMs,
                              std::vector<Alert>& out) {
    if (!Ready()) return false;
    // Alerts are keyed by the list's name and the address, not by host keys, so one query covers
    // every key and no merge is needed.
    Statement q(db_,
                "SELECT time_ms, kind, detail FROM alerts WHERE list = "
                "(SELECT name FROM list_name WHERE id = ?) AND address = ? AND time_ms >= ? "
                "AND time_ms < ? ORDER BY time_ms");
    sqlite3_bind_int(q.st, 1, list);
    sqlite3_bind_text(q.st, 2, address.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(q.st, 3, fromMs);
    sqlite3_bind_int64(q.st, 4, toMs);
    while (sqlite3_step(q.st) == SQLITE_ROW) {
        out.push_back({sqlite3_column_int64(q.st, 0),
                       reinterpret_cast<const char*>(sqlite3_column_text(q.st, 1)),
                       reinterpret_cast<const char*>(sqlite3_column_text(q.st, 2))});
    }
    return true;
}

int64_t RecordReader::FirstTime(int list, const std::string& address) {
    if (!Ready()) return -1;
    int64_t first = -1;
    // 9e18 marks a missing minimum, so the smaller of the sample and minute minima wins. Example:
    // samples from 5000 and no minutes give 5000.
    Statement q(db_,
                "SELECT min(coalesce((SELECT min(t) FROM sample WHERE host = ?1), 9e18), "
                "coalesce((SELECT min(m) FROM minute WHERE host = ?1), 9e18))");
    for (int64_t id : HostIds(list, address)) {
        sqlite3_reset(q.st);
        sqlite3_bind_int64(q.st, 1, id);
        if (sqlite3_step(q.st) == SQLITE_ROW && sqlite3_column_type(q.st, 0) != SQLITE_NULL) {
            const int64_t t = sqlite3_column_int64(q.st, 0);
            // A key with neither samples nor minutes yields the marker and is skipped. The
            // earliest time over all keys is kept.
            if (t < 9'000'000'000'000'000 && (first < 0 || t < first)) first = t;
        }
    }
    return first;
}

int64_t RecordReader::LastTime(int list, const std::string& address) {
    if (!Ready()) return -1;
    int64_t last = -1;
    // Only samples count here, not minutes; the newest over all keys is returned, or -1.
    Statement q(db_, "SELECT max(t) FROM sample WHERE host = ?");
    for (int64_t id : HostIds(list, address)) {
        sqlite3_reset(q.st);
        sqlite3_bind_int64(q.st, 1, id);
        if (sqlite3_step(q.st) == SQLITE_ROW && sqlite3_column_type(q.st, 0) != SQLITE_NULL) {
            last = std::max<int64_t>(last, sqlite3_column_int64(q.st, 0));
        }
    }
    return last;
}

}  // namespace record
