// record::Store: the per-minute summaries, made from the samples.
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "record_schema.h"
#include "record_sql.h"
#include "record_store.h"

namespace record {

// Summaries of the minutes of `host` in [fromMs, toMs), from its samples. A minute summarised
// again (a second window wrote into it too, or it was summarised at Stop) is replaced whole.
bool Store::Summarise(int64_t host, int64_t fromMs, int64_t toMs) {
    // Running totals of the minute being read. m is -1 until the first row arrives, and last is -1
    // until the minute's first answer.
    struct Minute {
        int64_t m = -1;
        int probes = 0, losses = 0, answers = 0, rttMin = 0, rttMax = 0, last = -1;
        double sum = 0, jitterSum = 0;
        int jitterCount = 0;
    } cur;
    // Writes the current minute through writeMinute_. It succeeds without writing when no row was
    // read. On failure it records the connection's code and message so the caller can roll back.
    auto flush = [&]() -> bool {
        if (cur.m < 0) return true;
        Reset reset{writeMinute_};
        sqlite3_bind_int64(writeMinute_, 1, host);
        sqlite3_bind_int64(writeMinute_, 2, cur.m);
        sqlite3_bind_int(writeMinute_, 3, cur.probes);
        sqlite3_bind_int(writeMinute_, 4, cur.losses);
        // The round-trip columns are bound only when the minute had an answer, and jitter only
        // when it had two answers.
        if (cur.answers > 0) {
            sqlite3_bind_int(writeMinute_, 5, cur.rttMin);
            sqlite3_bind_double(writeMinute_, 6, cur.sum / cur.answers);
            sqlite3_bind_int(writeMinute_, 7, cur.rttMax);
        }
        if (cur.jitterCount > 0)
            sqlite3_bind_double(writeMinute_, 8, cur.jitterSum / cur.jitterCount);
        const int rc = sqlite3_step(writeMinute_);
        if (rc != SQLITE_DONE) {
            errorCode_ = rc;
            error_ = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    };
    Reset reset{readMinute_};
    sqlite3_bind_int64(readMinute_, 1, host);
    sqlite3_bind_int64(readMinute_, 2, fromMs);
    sqlite3_bind_int64(readMinute_, 3, toMs);
    int rc;
    // A minute is written as soon as a row from another minute appears, so this relies on the rows
    // arriving grouped by minute.
    while ((rc = sqlite3_step(readMinute_)) == SQLITE_ROW) {
        const int64_t m = MinuteOf(sqlite3_column_int64(readMinute_, 0));
        if (m != cur.m) {
            if (!flush()) return false;
            cur = Minute{};
            cur.m = m;
        }
        ++cur.probes;
        // A NULL round trip is a loss: it counts as a probe but adds nothing to the round-trip
        // figures.
        if (sqlite3_column_type(readMinute_, 1) == SQLITE_NULL) {
            ++cur.losses;
            continue;
        }
        const int rtt = sqlite3_column_int(readMinute_, 1);
        cur.rttMin = cur.answers == 0 ? rtt : std::min(cur.rttMin, rtt);
        cur.rttMax = cur.answers == 0 ? rtt : std::max(cur.rttMax, rtt);
        ++cur.answers;
        cur.sum += rtt;
        // Consecutive answers: a loss between two of them is skipped, not counted as 0.
        if (cur.last >= 0) {
            // Example: round trips 20, loss, 30, 25 give 4 probes, 1 loss, minimum 20, average 25,
            // maximum 30, and jitter (10 + 5) / 2 = 7.5.
            cur.jitterSum += std::abs(rtt - cur.last);
            ++cur.jitterCount;
        }
        cur.last = rtt;
    }
    if (rc != SQLITE_DONE) {
        errorCode_ = rc;
        error_ = sqlite3_errmsg(db_);
        return false;
    }
    return flush();
}

// Minutes that a program killed before it could summarise them are summarised from their
// samples when the record is next opened.
bool Store::RepairMinutes(int64_t nowMs) {
    std::string error;
    // The write lock is taken up front, so the scan and the rewrites see one consistent record.
    if (!Exec(db_, "BEGIN IMMEDIATE", error)) {
        errorCode_ = sqlite3_extended_errcode(db_);
        error_ = error;
        return false;
    }
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db_,
                                 "SELECT h.id, (SELECT max(m) FROM minute WHERE host = h.id), "
                                 "(SELECT max(t) FROM sample WHERE host = h.id) FROM host h",
                                 -1, &st, nullptr) == SQLITE_OK;
    std::vector<std::tuple<int64_t, int64_t, int64_t>> todo;
    while (ok && sqlite3_step(st) == SQLITE_ROW) {
        // A host without samples has nothing to summarise.
        if (sqlite3_column_type(st, 2) == SQLITE_NULL) continue;
        const int64_t lastSample = sqlite3_column_int64(st, 2);
        // The newest summarised minute is summarised again, since a killed program may have
        // written it before it was complete. A host with no minutes starts from 0.
        const int64_t from = sqlite3_column_type(st, 1) == SQLITE_NULL
                                 ? std::numeric_limits<int64_t>::min()
                                 : sqlite3_column_int64(st, 1);
        if (MinuteOf(lastSample) > from) {
            todo.emplace_back(sqlite3_column_int64(st, 0),
                              from == std::numeric_limits<int64_t>::min() ? 0 : from,
                              std::max(nowMs, lastSample + 1));
        }
    }
    // The work is collected before any summary is written, so the scan is finished before the
    // minute table changes.
    sqlite3_finalize(st);
    // The first failure stops the loop, and everything is rolled back.
    for (const auto& [host, from, to] : todo) ok = ok && Summarise(host, from, to);
    if (!ok) {
        // An error that Summarise already recorded is kept; otherwise the connection's own is
        // taken.
        if (errorCode_ == SQLITE_OK) errorCode_ = sqlite3_extended_errcode(db_);
        if (error_.empty()) error_ = sqlite3_errmsg(db_);
        Exec(db_, "ROLLBACK", error);
        return false;
    }
    return Exec(db_, "COMMIT", error);
}

std::optional<Fault> Store::SummariseOpenMinutes() {
    if (!db_ || openMinute_.empty()) return std::nullopt;
    std::string error;
    if (!Exec(db_, "BEGIN IMMEDIATE", error)) return FaultOf(sqlite3_extended_errcode(db_), error);
    bool ok = true;
    // Each host's open minute is summarised as [minute, minute + kMinuteMs) in one transaction, so
    // either every one is written or none is.
    for (const auto& [host, minute] : openMinute_) {
        ok = ok && Summarise(host, minute, minute + kMinuteMs);
    }
    if (ok && Exec(db_, "COMMIT", error)) return std::nullopt;
    // A code recorded by Summarise takes precedence over the connection's current one.
    const int code = errorCode_ != SQLITE_OK ? errorCode_ : sqlite3_extended_errcode(db_);
    Exec(db_, "ROLLBACK", error);
    return FaultOf(code, error_.empty() ? error : error_);
}

}  // namespace record
