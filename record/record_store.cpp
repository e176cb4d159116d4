#include "record_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "record_schema.h"
#include "record_sql.h"

namespace record {
namespace {

// How long a write waits for another writer (a second window) to let go of the file.
constexpr int kBusyTimeoutMs = 2000;

// Makes every missing folder of `path`'s parent; errno of the first failure, or 0.
int MakeParents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

std::string TimeSuffix(int64_t nowMs) {
    const time_t seconds = static_cast<time_t>(nowMs / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Finalizes a statement and forgets it.
void Drop(sqlite3_stmt*& st) {
    sqlite3_finalize(st);
    st = nullptr;
}

}  // namespace

Store::~Store() { Close(); }

void Store::Close() {
    for (sqlite3_stmt** st :
         {&insertSample_, &insertHost_, &selectHost_, &readMinute_, &writeMinute_}) {
        Drop(*st);
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    hostIds_.clear();
    openMinute_.clear();
}

std::optional<Fault> Store::FaultOf(int code, const std::string& message) const {
    const int primary = code & 0xff;
    FaultKind kind = FaultKind::kIo;
    switch (primary) {
        case SQLITE_FULL:
            kind = FaultKind::kDiskFull;
            break;
        case SQLITE_READONLY:
            kind = FaultKind::kReadOnly;
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            kind = FaultKind::kLocked;
            break;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            kind = FaultKind::kCannotOpen;
            break;
        case SQLITE_IOERR:
            // Where the disk is full, SQLite may say so only through the system's error.
            if (sqlite3_system_errno(db_) == ENOSPC) kind = FaultKind::kDiskFull;
            if (sqlite3_system_errno(db_) == EROFS) kind = FaultKind::kReadOnly;
            break;
        default:
            break;
    }
    if (kind == FaultKind::kCannotOpen || kind == FaultKind::kIo) {
        // A folder that cannot be written makes SQLite say only that it cannot open the file
        // (it needs its journal and index files beside it).
        const std::string dir = path_.substr(0, path_.rfind('/'));
        if (!dir.empty() && access(dir.c_str(), W_OK) != 0 && (errno == EROFS || errno == EACCES)) {
            kind = FaultKind::kReadOnly;
        }
    }
    return Fault{kind, path_, message};
}

std::optional<Fault> Store::Open(const std::string& path, std::optional<Fault>& notice,
                                 int64_t nowMs) {
    Close();
    path_ = path;
    if (path.empty() || path[0] != '/')
        return Fault{FaultKind::kCannotOpen, path, "no home folder"};
    if (int err = MakeParents(path)) {
        return Fault{err == EACCES || err == EROFS || err == EPERM ? FaultKind::kReadOnly
                                                                   : FaultKind::kCannotOpen,
                     path, std::strerror(err)};
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        // One thread uses the connection: SQLite's own locking of it would only cost.
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            auto fault = FaultOf(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
            if (access(path.c_str(), F_OK) != 0 && errno == EACCES)
                fault->kind = FaultKind::kReadOnly;
            Close();
            return fault;
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        int code = SQLITE_OK;
        const int version = SchemaVersion(db_, code);
        std::string error;
        bool damaged = code == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
        if (!damaged && code == SQLITE_OK && version >= 1 && version <= kSchemaVersion) {
            // A file that reads its header may still be damaged inside.
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &st, nullptr) == SQLITE_OK) {
                const int step = sqlite3_step(st);
                damaged = (step == SQLITE_ROW && std::string(reinterpret_cast<const char*>(
                                                     sqlite3_column_text(st, 0))) != "ok") ||
                          (step & 0xff) == SQLITE_CORRUPT || step == SQLITE_NOTADB;
            }
            sqlite3_finalize(st);
        }
        if (damaged && attempt == 0) {
            Close();
            const std::string aside = path + ".damaged-" + TimeSuffix(nowMs);
            if (std::rename(path.c_str(), aside.c_str()) != 0) {
                return Fault{FaultKind::kCorrupt, path, std::strerror(errno)};
            }
            // The journal belongs to the damaged file; it must not be replayed into a new one.
            std::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
            std::remove((path + "-shm").c_str());
            notice = Fault{FaultKind::kCorrupt, path, aside};
            continue;
        }
        if (code != SQLITE_OK) {
            auto fault = FaultOf(code, sqlite3_errmsg(db_));
            Close();
            return fault;
        }
        if (version > kSchemaVersion) {
            Close();
            return Fault{FaultKind::kNewerVersion, path, std::to_string(version)};
        }
        // Pages freed by retention go back to the system only with incremental vacuum, which
        // a new file must choose before its first table and before WAL.
        if (version == 0) Exec(db_, "PRAGMA auto_vacuum=INCREMENTAL", error);
        // Each second's commit touches a page of every host: a cache that holds them saves
        // reading them back from the system, and a longer journal (32 MB) is copied into the
        // file every few seconds instead of after every commit.
        if (!Exec(db_,
                  "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384; "
                  "PRAGMA wal_autocheckpoint=8000;",
                  error)) {
            auto fault = FaultOf(sqlite3_extended_errcode(db_), error);
            Close();
            return fault;
        }
        if (version < kSchemaVersion) {
            // Two windows may start at once: the second finds the first one's schema inside.
            bool ok = Exec(db_, "BEGIN IMMEDIATE", error);
            int now = ok ? SchemaVersion(db_, code) : -1;
            ok = ok && now >= 0 && (now >= kSchemaVersion || MigrateSchema(db_, now, error)) &&
                 Exec(db_, "COMMIT", error);
            if (!ok) {
                auto fault = FaultOf(sqlite3_extended_errcode(db_), error);
                Close();
                return fault;
            }
            if (now > kSchemaVersion) {
                Close();
                return Fault{FaultKind::kNewerVersion, path, std::to_string(now)};
            }
        }
        if (auto fault = Prepare()) return fault;
        if (!RepairMinutes(nowMs)) {
            auto fault = FaultOf(errorCode_, error_);
            Close();
            return fault;
        }
        return std::nullopt;
    }
    return Fault{FaultKind::kCorrupt, path, path};
}

std::optional<Fault> Store::Prepare() {
    const struct {
        sqlite3_stmt** st;
        const char* sql;
    } statements[] = {
        {&insertSample_, "INSERT INTO sample(host, t, rtt, ttl, router) VALUES (?, ?, ?, ?, ?)"},
        {&insertHost_,
         "INSERT OR IGNORE INTO host(list, host, description, address) VALUES (?, ?, ?, ?)"},
        {&selectHost_,
         "SELECT id FROM host WHERE list = ? AND host = ? AND description = ? AND address = ?"},
        {&readMinute_, "SELECT t, rtt FROM sample WHERE host = ? AND t >= ? AND t < ? ORDER BY t"},
        {&writeMinute_,
         "INSERT OR REPLACE INTO minute(host, m, probes, losses, rtt_min, rtt_avg, rtt_max, "
         "jitter) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"},
    };
    for (const auto& s : statements) {
        if (sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.st, nullptr) !=
            SQLITE_OK) {
            auto fault = FaultOf(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
            Close();
            return fault;
        }
    }
    return std::nullopt;
}

int64_t Store::HostId(int list, const std::string& host, const std::string& description,
                      platform::Ipv4Address address) {
    std::vector<KnownHost>& known =
        hostIds_[(uint64_t(uint32_t(list)) << 32) | address.NetworkOrder()];
    for (const KnownHost& k : known) {
        if (k.host == host && k.description == description) return k.id;
    }
    const std::string dotted = address.ToString();
    for (sqlite3_stmt* st : {insertHost_, selectHost_}) {
        Reset reset{st};
        sqlite3_bind_int(st, 1, list);
        sqlite3_bind_text(st, 2, host.data(), static_cast<int>(host.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, description.data(), static_cast<int>(description.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(st, 4, dotted.data(), static_cast<int>(dotted.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(st);
        if (st == selectHost_ && rc == SQLITE_ROW) {
            const int64_t id = sqlite3_column_int64(st, 0);
            known.push_back({host, description, id});
            return id;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            errorCode_ = rc;
            error_ = sqlite3_errmsg(db_);
            return -1;
        }
    }
    errorCode_ = SQLITE_ERROR;
    error_ = "host row missing";
    return -1;
}

bool Store::WriteResult(const ResultEntry& e) {
    const int64_t host = HostId(e.list, e.host, e.description, e.address);
    if (host < 0) return false;
    // A second window measuring the same host may have taken this millisecond: the later
    // result moves on by one.
    int rc = SQLITE_CONSTRAINT_PRIMARYKEY;
    int64_t t = e.timeMs;
    for (int tries = 0; rc == SQLITE_CONSTRAINT_PRIMARYKEY && tries < 100; ++tries, ++t) {
        Reset reset{insertSample_};
        sqlite3_bind_int64(insertSample_, 1, host);
        sqlite3_bind_int64(insertSample_, 2, t);
        if (e.rtt >= 0) sqlite3_bind_int(insertSample_, 3, e.rtt);
        sqlite3_bind_int(insertSample_, 4, e.rtt >= 0 ? static_cast<int>(e.ttl) : 0);
        if (e.routerNode != platform::Ipv4Address()) {
            const auto b = e.routerNode.Octets();
            const int64_t node = (int64_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
            sqlite3_bind_int64(insertSample_, 5, (node << 16) | (e.routerType << 8) | e.routerCode);
        }
        rc = sqlite3_step(insertSample_);
    }
    if (rc != SQLITE_DONE) {
        errorCode_ = rc;
        error_ = sqlite3_errmsg(db_);
        return false;
    }
    const int64_t minute = MinuteOf(e.timeMs);
    auto [it, isNew] = openMinute_.try_emplace(host, minute);
    if (!isNew && minute > it->second) {
        if (!Summarise(host, it->second, minute)) return false;
        it->second = minute;
    }
    return true;
}

bool Store::ClearAll() {
    std::string error;
    const std::string sql =
        "DELETE FROM sample; DELETE FROM minute; DELETE FROM alert; DELETE FROM route;"
        "DELETE FROM host;"
        "DELETE FROM run WHERE id <> " +
        std::to_string(runId_) + ";";
    if (!Exec(db_, sql.c_str(), error)) {
        errorCode_ = sqlite3_extended_errcode(db_);
        error_ = error;
        return false;
    }
    hostIds_.clear();
    openMinute_.clear();
    return true;
}

std::optional<Fault> Store::Write(const std::vector<Entry>& entries) {
    if (!db_) return Fault{FaultKind::kCannotOpen, path_, "not open"};
    std::string error;
    errorCode_ = SQLITE_OK;
    error_.clear();
    if (!Exec(db_, "BEGIN IMMEDIATE", error)) return FaultOf(sqlite3_extended_errcode(db_), error);
    bool ok = true;
    bool cleared = false;
    const int64_t runBefore = runId_;
    for (const Entry& entry : entries) {
        if (!ok) break;
        if (const auto* r = std::get_if<ResultEntry>(&entry)) {
            ok = WriteResult(*r);
        } else if (const auto* s = std::get_if<RunStartEntry>(&entry)) {
            sqlite3_stmt* st = nullptr;
            ok = sqlite3_prepare_v2(db_, "INSERT INTO run(start_ms, user_type) VALUES (?, ?)", -1,
                                    &st, nullptr) == SQLITE_OK;
            if (ok) {
                sqlite3_bind_int64(st, 1, s->timeMs);
                sqlite3_bind_int(st, 2, s->userType);
                ok = sqlite3_step(st) == SQLITE_DONE;
                runId_ = sqlite3_last_insert_rowid(db_);
            }
            sqlite3_finalize(st);
        } else if (const auto* e = std::get_if<RunStopEntry>(&entry)) {
            if (runId_ == 0) continue;
            sqlite3_stmt* st = nullptr;
            ok = sqlite3_prepare_v2(db_, "UPDATE run SET stop_ms = ? WHERE id = ?", -1, &st,
                                    nullptr) == SQLITE_OK;
            if (ok) {
                sqlite3_bind_int64(st, 1, e->timeMs);
                sqlite3_bind_int64(st, 2, runId_);
                ok = sqlite3_step(st) == SQLITE_DONE;
            }
            sqlite3_finalize(st);
            runId_ = 0;
        } else if (const auto* a = std::get_if<AlertEntry>(&entry)) {
            const int64_t host = HostId(a->list, a->host, a->description, a->address);
            sqlite3_stmt* st = nullptr;
            ok = host >= 0 && sqlite3_prepare_v2(db_,
                                                 "INSERT INTO alert(time_ms, host, kind, detail) "
                                                 "VALUES (?, ?, ?, ?)",
                                                 -1, &st, nullptr) == SQLITE_OK;
            if (ok) {
                sqlite3_bind_int64(st, 1, a->timeMs);
                sqlite3_bind_int64(st, 2, host);
                sqlite3_bind_text(st, 3, a->kind.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 4, a->detail.c_str(), -1, SQLITE_STATIC);
                ok = sqlite3_step(st) == SQLITE_DONE;
            }
            sqlite3_finalize(st);
        } else if (const auto* route = std::get_if<RouteEntry>(&entry)) {
            ok = WriteRoute(*route);
        } else if (std::holds_alternative<ClearEntry>(entry)) {
            ok = ClearAll();
            cleared = ok;
        }
    }
    if (ok && Exec(db_, "COMMIT", error)) {
        if (cleared)
            Exec(db_, "PRAGMA incremental_vacuum; PRAGMA wal_checkpoint(TRUNCATE);", error);
        return std::nullopt;
    }
    const int code = errorCode_ != SQLITE_OK ? errorCode_ : sqlite3_extended_errcode(db_);
    const std::string message = !error_.empty()  ? error_
                                : !error.empty() ? error
                                                 : sqlite3_errmsg(db_);
    Exec(db_, "ROLLBACK", error);
    // Row ids given out inside the transaction are gone with it.
    hostIds_.clear();
    openMinute_.clear();
    runId_ = runBefore;
    return FaultOf(code, message);
}

}  // namespace record
