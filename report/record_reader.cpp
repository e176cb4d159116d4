/*
 * Opens the measurement record read-only through SQLite and streams or collects its samples,
 * minute summaries, runs, alerts and route rows for a span of time. Open holds one read
 * transaction for the reader's whole life, so every query sees the same state of the file; the
 * destructor ends it. Each query prepares a Statement, binds the bounds of the span as ?1 and ?2,
 * and steps through the rows; on an SQLite error it stores the message through Fail. ForEachResult
 * and ForEachMinute pass rows to a callback as text views into SQLite's buffers, while the other
 * queries copy texts into rows they own.
 */
#include "record_reader.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace report {
namespace {

// A prepared statement that finalizes itself.
class Statement {
public:
    // A failed prepare leaves stmt_ null, which operator bool reports; every caller checks it
    // before stepping.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    void Bind(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string_view Text(sqlite3_stmt* stmt, int column) {
    // The view points into SQLite's row buffer and lasts only until the next step or finalize; a
    // NULL column gives an empty view.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (!text) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))};
}

bool IsNull(sqlite3_stmt* stmt, int column) {
    return sqlite3_column_type(stmt, column) == SQLITE_NULL;
}

std::optional<int32_t> OptionalInt(sqlite3_stmt* stmt, int column) {
    if (IsNull(stmt, column)) return std::nullopt;
    return sqlite3_column_int(stmt, column);
}

std::optional<double> OptionalReal(sqlite3_stmt* stmt, int column) {
    if (IsNull(stmt, column)) return std::nullopt;
    return sqlite3_column_double(stmt, column);
}

}  // namespace

RecordReader::Opened RecordReader::Open(const std::string& path) {
    struct stat st {};
    // Checked first so that a missing file is told apart from one SQLite cannot read, with the
    // system's errno text as the cause.
    if (stat(path.c_str(), &st) != 0) {
        return Failure<OpenFailure>{OpenFailure::kMissing, std::strerror(errno)};
    }
    sqlite3* db = nullptr;
    // One thread uses the connection: without SQLite's own mutex every call is cheaper, which
    // counts at millions of rows.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        // The writer holds its lock for one short transaction at a time.
        sqlite3_busy_timeout(db, 5000);
        // BEGIN by itself takes no lock; the probe query below is what starts the snapshot.
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
            std::unique_ptr<RecordReader> reader(new RecordReader(db));
            // Starts the read transaction now, so that every later query sees this moment.
            Statement probe(db, "SELECT count(*) FROM sqlite_schema");
            if (probe && sqlite3_step(probe.get()) == SQLITE_ROW) return reader;
            // The reader already owns db here, so returning destroys it, and its destructor closes
            // the connection.
            return Failure<OpenFailure>{OpenFailure::kUnreadable, sqlite3_errmsg(db)};
        }
    }
    // sqlite3_open_v2 can return a handle even when it fails; that handle's message is used when
    // present, and the handle is closed either way.
    Failure<OpenFailure> failure{OpenFailure::kUnreadable,
                                 db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    sqlite3_close(db);
    return failure;
}

RecordReader::~RecordReader() {
    // Ends the read transaction begun in Open before the connection closes.
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

bool RecordReader::Fail() {
    // Returns false so that query methods can end with return Fail().
    cause_ = sqlite3_errmsg(db_);
    return false;
}

std::optional<int64_t> RecordReader::EarliestResult() {
    Statement s(db_, "SELECT min(time_ms) FROM samples");
    // min() over no rows yields NULL, which is returned as nullopt.
    if (!s || sqlite3_step(s.get()) != SQLITE_ROW || IsNull(s.get(), 0)) {
        if (!s) Fail();
        return std::nullopt;
    }
    return sqlite3_column_int64(s.get(), 0);
}

bool RecordReader::ForEachResult(int64_t fromMs, int64_t toMs,
                                 const std::function<void(const ResultRow&)>& row) {
    Statement s(db_,
                "SELECT time_ms, list, host, description, address, rtt_ms, ttl, router "
                "FROM samples WHERE time_ms >= ?1 AND time_ms < ?2 ORDER BY time_ms");
    if (!s) return Fail();
    s.Bind(1, fromMs);
    s.Bind(2, toMs);
    sqlite3_stmt* st = s.get();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // A NULL rtt_ms is a loss and becomes -1.
        ResultRow r{sqlite3_column_int64(st, 0),
                    Text(st, 1),
                    Text(st, 2),
                    Text(st, 3),
                    Text(st, 4),
                    IsNull(st, 5) ? -1 : sqlite3_column_int(st, 5),
                    sqlite3_column_int(st, 6),
                    Text(st, 7)};
        // The texts in r are valid only during this call.
        row(r);
    }
    // True when every row was read; any other step result records the error and returns false.
    return rc == SQLITE_DONE || Fail();
}

bool RecordReader::ForEachMinute(int64_t fromMs, int64_t toMs,
                                 const std::function<void(const MinuteRow&)>& row) {
    Statement s(db_,
                "SELECT minute_ms, list, host, description, address, probes, losses, rtt_min, "
                "rtt_avg, rtt_max, jitter FROM minutes WHERE minute_ms >= ?1 AND minute_ms < ?2 "
                "ORDER BY minute_ms");
    if (!s) return Fail();
    s.Bind(1, fromMs);
    s.Bind(2, toMs);
    sqlite3_stmt* st = s.get();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        MinuteRow r{sqlite3_column_int64(st, 0),
                    Text(st, 1),
                    Text(st, 2),
                    Text(st, 3),
                    Text(st, 4),
                    sqlite3_column_int64(st, 5),
                    sqlite3_column_int64(st, 6),
                    OptionalInt(st, 7),
                    OptionalInt(st, 9),
                    OptionalReal(st, 8),
                    OptionalReal(st, 10)};
        row(r);
    }
    return rc == SQLITE_DONE || Fail();
}

std::optional<std::vector<RunRow>> RecordReader::Runs(int64_t fromMs, int64_t toMs) {
    // Selects runs that overlap the span: for 1000 to 2000, a run from 500 to 1500, or one still
    // open since 500, is kept, and one from 500 to 900 is not.
    Statement s(db_,
                "SELECT start_ms, stop_ms, user_type FROM runs WHERE start_ms < ?2 AND "
                "(stop_ms IS NULL OR stop_ms >= ?1) ORDER BY start_ms");
    // The comma operator records the cause, then returns nullopt.
    if (!s) return Fail(), std::nullopt;
    s.Bind(1, fromMs);
    s.Bind(2, toMs);
    std::vector<RunRow> runs;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        std::optional<int64_t> stop;
        if (!IsNull(s.get(), 1)) stop = sqlite3_column_int64(s.get(), 1);
        runs.push_back({sqlite3_column_int64(s.get(), 0), stop, sqlite3_column_int(s.get(), 2)});
    }
    if (rc != SQLITE_DONE) return Fail(), std::nullopt;
    return runs;
}

std::optional<std::vector<AlertRow>> RecordReader::Alerts(int64_t fromMs, int64_t toMs) {
    Statement s(db_,
                "SELECT time_ms, list, host, description, address, kind, detail FROM alerts "
                "WHERE time_ms >= ?1 AND time_ms < ?2 ORDER BY time_ms");
    if (!s) return Fail(), std::nullopt;
    s.Bind(1, fromMs);
    s.Bind(2, toMs);
    std::vector<AlertRow> alerts;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        sqlite3_stmt* st = s.get();
        // The texts are copied because the views end at the next step.
        alerts.push_back({sqlite3_column_int64(st, 0), std::string(Text(st, 1)),
                          std::string(Text(st, 2)), std::string(Text(st, 3)),
                          std::string(Text(st, 4)), std::string(Text(st, 5)),
                          std::string(Text(st, 6))});
    }
    if (rc != SQLITE_DONE) return Fail(), std::nullopt;
    return alerts;
}

std::optional<std::vector<RouteRow>> RecordReader::Routes(int64_t fromMs, int64_t toMs) {
    std::vector<RouteRow> rows;
    {
        // A record without a routes view gives an empty list rather than a failure.
        Statement has(db_, "SELECT 1 FROM sqlite_schema WHERE type = 'view' AND name = 'routes'");
        if (!has) return Fail(), std::nullopt;
        const int rc = sqlite3_step(has.get());
        if (rc == SQLITE_DONE) return rows;
        if (rc != SQLITE_ROW) return Fail(), std::nullopt;
    }
    // Newest snapshots come first; within a snapshot, rows are grouped by address and run in hop
    // order.
    Statement s(db_,
                "SELECT time_ms, list, host, description, address, hop, hop_address, sent, lost, "
                "rtt_min, rtt_avg, rtt_max, jitter, loss_begins FROM routes "
                "WHERE time_ms >= ?1 AND time_ms <= ?2 ORDER BY time_ms DESC, address, hop");
    if (!s) return Fail(), std::nullopt;
    s.Bind(1, fromMs);
    s.Bind(2, toMs);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        sqlite3_stmt* st = s.get();
        rows.push_back({sqlite3_column_int64(st, 0), std::string(Text(st, 1)),
                        std::string(Text(st, 2)), std::string(Text(st, 3)),
                        std::string(Text(st, 4)), sqlite3_column_int(st, 5),
                        std::string(Text(st, 6)), sqlite3_column_int64(st, 7),
                        sqlite3_column_int64(st, 8), OptionalInt(st, 9), OptionalInt(st, 11),
                        OptionalReal(st, 10), OptionalReal(st, 12), sqlite3_column_int(st, 13)});
    }
    if (rc != SQLITE_DONE) return Fail(), std::nullopt;
    return rows;
}

}  // namespace report
