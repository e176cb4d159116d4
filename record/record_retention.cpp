// record::Store: what the record keeps, for how long, and within which size.
#include <algorithm>
#include <string>

#include "record_schema.h"
#include "record_sql.h"
#include "record_store.h"

namespace record {

int64_t Store::UsedBytes() {
    sqlite3_stmt* st = nullptr;
    int64_t used = 0;
    if (sqlite3_prepare_v2(db_,
                           "SELECT (SELECT page_count FROM pragma_page_count()) - "
                           "(SELECT freelist_count FROM pragma_freelist_count()), "
                           "(SELECT page_size FROM pragma_page_size())",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        used = sqlite3_column_int64(st, 0) * sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    return used;
}

// Deletes, host by host (each a range of the tree), everything before `beforeMs`.
bool Store::DeleteOldest(int64_t beforeMs) {
    const std::string b = std::to_string(beforeMs);
    std::string error;
    const std::string sql =
        "DELETE FROM sample WHERE (host, t) IN (SELECT h.id, s.t FROM host h JOIN sample s "
        "ON s.host = h.id AND s.t < " +
        b + "); DELETE FROM route WHERE t < " + b + ";";
    return Exec(db_, sql.c_str(), error);
}

std::optional<Fault> Store::ApplyRetention(int64_t nowMs, const Retention& retention) {
    if (!db_) return std::nullopt;
    std::string error;
    const std::string keepFull = std::to_string(nowMs - retention.fullMs);
    const std::string keepMinutes = std::to_string(nowMs - retention.minutesMs);
    // Each host's old samples and minutes are the start of its range: one seek per host.
    const std::string steps =
        "BEGIN IMMEDIATE;"
        "DELETE FROM sample WHERE (host, t) IN (SELECT h.id, s.t FROM host h JOIN sample s "
        "  ON s.host = h.id AND s.t < " +
        keepFull +
        ");"
        "DELETE FROM minute WHERE (host, m) IN (SELECT h.id, x.m FROM host h JOIN minute x "
        "  ON x.host = h.id AND x.m < " +
        keepMinutes +
        ");"
        "DELETE FROM alert WHERE time_ms < " +
        keepMinutes +
        ";"
        "DELETE FROM route WHERE t < " +
        keepFull +
        ";"
        "DELETE FROM run WHERE start_ms < " +
        keepMinutes + " AND id <> " + std::to_string(runId_) +
        ";"
        "COMMIT;";
    if (!Exec(db_, steps.c_str(), error)) {
        const int code = sqlite3_extended_errcode(db_);
        std::string ignored;
        Exec(db_, "ROLLBACK", ignored);
        return FaultOf(code, error);
    }
    // Over the cap: the oldest samples go, then the oldest summaries, until the file fits.
    for (int round = 0; round < 10000 && UsedBytes() > retention.capBytes; ++round) {
        sqlite3_stmt* st = nullptr;
        int64_t oldestSample = -1, oldestMinute = -1;
        if (sqlite3_prepare_v2(db_,
                               "SELECT (SELECT min(t) FROM sample WHERE host = h.id), "
                               "(SELECT min(m) FROM minute WHERE host = h.id) FROM host h",
                               -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                if (sqlite3_column_type(st, 0) != SQLITE_NULL) {
                    const int64_t t = sqlite3_column_int64(st, 0);
                    if (oldestSample < 0 || t < oldestSample) oldestSample = t;
                }
                if (sqlite3_column_type(st, 1) != SQLITE_NULL) {
                    const int64_t m = sqlite3_column_int64(st, 1);
                    if (oldestMinute < 0 || m < oldestMinute) oldestMinute = m;
                }
            }
        }
        sqlite3_finalize(st);
        bool ok;
        if (oldestSample >= 0) {
            // A thirtieth of what is kept at a time, at least a minute.
            const int64_t chunk = std::max<int64_t>(60'000, (nowMs - oldestSample) / 32);
            ok = Exec(db_, "BEGIN IMMEDIATE", error) && DeleteOldest(oldestSample + chunk) &&
                 Exec(db_, "COMMIT", error);
        } else if (oldestMinute >= 0) {
            const std::string before = std::to_string(oldestMinute + 24LL * 3'600'000);
            ok = Exec(db_,
                      ("DELETE FROM minute WHERE (host, m) IN (SELECT h.id, x.m FROM host h JOIN "
                       "minute x ON x.host = h.id AND x.m < " +
                       before + ");")
                          .c_str(),
                      error);
        } else {
            break;
        }
        if (!ok) {
            const int code = sqlite3_extended_errcode(db_);
            std::string ignored;
            Exec(db_, "ROLLBACK", ignored);
            return FaultOf(code, error);
        }
    }
    Exec(db_, "PRAGMA incremental_vacuum; PRAGMA wal_checkpoint(TRUNCATE);", error);
    return std::nullopt;
}

}  // namespace record
