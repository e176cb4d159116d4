/*
 * Builds a test record file from a SQL script plus rows added through typed calls. The constructor
 * opens the file, runs the whole script named by RECORD_FIXTURE_SQL, begins a transaction and
 * prepares the result insert once. Every Add call then inserts into one of the fx_ tables inside
 * that open transaction. Commit ends the transaction and starts the next, and the destructor
 * commits what remains before closing. An SQLite error in the constructor or any Add call is
 * thrown as std::runtime_error with SQLite's message, so a broken fixture stops at the call that
 * failed.
 */
#include "record_fixture.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef RECORD_FIXTURE_SQL
#error "RECORD_FIXTURE_SQL names record_fixture.sql"
#endif

namespace {

// SQLITE_DONE and SQLITE_ROW count as success too, so one check covers open, prepare and step
// results alike.
void Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

}  // namespace

RecordFixture::RecordFixture(const std::string& path) {
    const int rc = sqlite3_open(path.c_str(), &db_);
    Check(db_, rc, "open");
    // The script's path is fixed at build time. An empty read is treated as unreadable, so an
    // empty script also throws.
    std::ifstream in(RECORD_FIXTURE_SQL);
    std::stringstream sql;
    sql << in.rdbuf();
    if (sql.str().empty()) throw std::runtime_error("cannot read " RECORD_FIXTURE_SQL);
    Exec(sql.str().c_str());
    // The transaction stays open across all Add calls until Commit or destruction; without it each
    // insert would commit on its own.
    Exec("BEGIN");
    Check(db_,
          sqlite3_prepare_v2(db_, "INSERT INTO fx_results VALUES (?1, ?2, ?3, ?4, ?5)", -1,
                             &result_, nullptr),
          "prepare");
}

RecordFixture::~RecordFixture() {
    sqlite3_finalize(result_);
    // Commits whatever the last transaction holds; an error from this COMMIT is not reported.
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

void RecordFixture::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// Makes the rows added so far permanent and opens the next transaction at once, keeping the open
// transaction every Add call works inside.
void RecordFixture::Commit() {
    Exec("COMMIT");
    Exec("BEGIN");
}

int RecordFixture::AddHost(const std::string& list, const std::string& host,
                           const std::string& description, const std::string& address) {
    sqlite3_stmt* s = nullptr;
    Check(db_,
          sqlite3_prepare_v2(db_,
                             "INSERT INTO fx_hosts(list, host, description, address) "
                             "VALUES (?1, ?2, ?3, ?4)",
                             -1, &s, nullptr),
          "prepare");
    sqlite3_bind_text(s, 1, list.data(), static_cast<int>(list.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, host.data(), static_cast<int>(host.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, description.data(), static_cast<int>(description.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 4, address.data(), static_cast<int>(address.size()), SQLITE_TRANSIENT);
    Check(db_, sqlite3_step(s), "insert host");
    sqlite3_finalize(s);
    // The new row's rowid is returned as the host id that AddResult, AddMinute, AddAlert and
    // AddRouteHop take.
    return static_cast<int>(sqlite3_last_insert_rowid(db_));
}

void RecordFixture::AddResult(int64_t timeMs, int hostId, int rttMs, int ttl,
                              const std::string& router) {
    // reset readies the reused statement to run again. It keeps earlier bindings, but all five
    // parameters are bound again below, so none carry over.
    sqlite3_reset(result_);
    sqlite3_bind_int64(result_, 1, timeMs);
    sqlite3_bind_int(result_, 2, hostId);
    // A negative round trip is a loss: rtt is stored as NULL and ttl as 0, whatever ttl was
    // passed.
    if (rttMs < 0) {
        sqlite3_bind_null(result_, 3);
        sqlite3_bind_int(result_, 4, 0);
    } else {
        sqlite3_bind_int(result_, 3, rttMs);
        sqlite3_bind_int(result_, 4, ttl);
    }
    // An empty router string is stored as NULL rather than as empty text.
    if (router.empty()) {
        sqlite3_bind_null(result_, 5);
    } else {
        sqlite3_bind_text(result_, 5, router.data(), static_cast<int>(router.size()),
                          SQLITE_TRANSIENT);
    }
    Check(db_, sqlite3_step(result_), "insert result");
}

void RecordFixture::AddMinute(int64_t minuteMs, int hostId, int probes, int losses,
                              std::optional<int> rttMin, std::optional<double> rttAvg,
                              std::optional<int> rttMax, std::optional<double> jitter) {
    sqlite3_stmt* s = nullptr;
    Check(db_,
          sqlite3_prepare_v2(db_, "INSERT INTO fx_minutes VALUES (?1,?2,?3,?4,?5,?6,?7,?8)", -1, &s,
                             nullptr),
          "prepare");
    sqlite3_bind_int64(s, 1, minuteMs);
    sqlite3_bind_int(s, 2, hostId);
    sqlite3_bind_int(s, 3, probes);
    sqlite3_bind_int(s, 4, losses);
    // An absent optional leaves its parameter unbound, which SQLite reads as NULL. A minute of
    // only losses, for example, passes std::nullopt for all four.
    if (rttMin) sqlite3_bind_int(s, 5, *rttMin);
    if (rttAvg) sqlite3_bind_double(s, 6, *rttAvg);
    if (rttMax) sqlite3_bind_int(s, 7, *rttMax);
    if (jitter) sqlite3_bind_double(s, 8, *jitter);
    Check(db_, sqlite3_step(s), "insert minute");
    sqlite3_finalize(s);
}

void RecordFixture::AddRun(int64_t startMs, std::optional<int64_t> stopMs, int userType) {
    sqlite3_stmt* s = nullptr;
    Check(db_, sqlite3_prepare_v2(db_, "INSERT INTO fx_runs VALUES (?1, ?2, ?3)", -1, &s, nullptr),
          "prepare");
    sqlite3_bind_int64(s, 1, startMs);
    if (stopMs) sqlite3_bind_int64(s, 2, *stopMs);
    sqlite3_bind_int(s, 3, userType);
    Check(db_, sqlite3_step(s), "insert run");
    sqlite3_finalize(s);
}

void RecordFixture::AddAlert(int64_t timeMs, int hostId, const std::string& kind,
                             const std::string& detail) {
    sqlite3_stmt* s = nullptr;
    Check(db_,
          sqlite3_prepare_v2(db_, "INSERT INTO fx_alerts VALUES (?1, ?2, ?3, ?4)", -1, &s, nullptr),
          "prepare");
    sqlite3_bind_int64(s, 1, timeMs);
    sqlite3_bind_int(s, 2, hostId);
    sqlite3_bind_text(s, 3, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 4, detail.data(), static_cast<int>(detail.size()), SQLITE_TRANSIENT);
    Check(db_, sqlite3_step(s), "insert alert");
    sqlite3_finalize(s);
}

void RecordFixture::AddRouteHop(int64_t timeMs, int hostId, int hop, const std::string& hopAddress,
                                int sent, int lost, int rttAvg, int lossBegins) {
    sqlite3_stmt* s = nullptr;
    Check(db_,
          sqlite3_prepare_v2(db_,
                             "INSERT INTO fx_routes VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                             "?10, ?11)",
                             -1, &s, nullptr),
          "prepare");
    sqlite3_bind_int64(s, 1, timeMs);
    sqlite3_bind_int(s, 2, hostId);
    sqlite3_bind_int(s, 3, hop);
    // Without an address the hop is silent, and columns 4 and 7 to 10 stay NULL. With one, the
    // round-trip figures are derived from rttAvg: 6 gives min 5, average 6.0, max 8 and jitter
    // 0.5.
    if (!hopAddress.empty()) {
        sqlite3_bind_text(s, 4, hopAddress.data(), static_cast<int>(hopAddress.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 7, rttAvg - 1);
        sqlite3_bind_double(s, 8, rttAvg);
        sqlite3_bind_int(s, 9, rttAvg + 2);
        sqlite3_bind_double(s, 10, 0.5);
    }
    sqlite3_bind_int(s, 5, sent);
    sqlite3_bind_int(s, 6, lost);
    sqlite3_bind_int(s, 11, lossBegins);
    Check(db_, sqlite3_step(s), "insert route hop");
    sqlite3_finalize(s);
}
