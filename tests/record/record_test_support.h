#pragma once
// Small helpers shared by the record's tests: a temporary folder, results as the window hands
// them to the recorder, and queries on a record file.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ipv4_address.h"
#include "recorder.h"

namespace recordtest {

inline platform::Ipv4Address Ip(const char* dotted) {
    return *platform::Ipv4Address::Parse(dotted);
}

inline int64_t WallNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A folder under /tmp removed with everything in it when the object goes.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/record-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A result of `dotted` in `list`: a round trip in ms, or a loss (negative), optionally with a
// router's report.
inline void Feed(record::Recorder& recorder, int list, const std::string& host,
                 const std::string& description, int64_t timeMs, int rtt,
                 RouterReport router = {}) {
    const ProbeResult result{Ip(host.c_str()).NetworkOrder(), rtt, rtt < 0 ? 0u : 57u, router};
    recorder.OnResult({list, host, description, Ip(host.c_str()), result, timeMs});
}

// Rows of a query, each row's columns joined by '|' (NULL as "NULL").
inline std::vector<std::string> Query(const std::string& path, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"open failed"};
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    }
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (c) row += '|';
            const auto* text = sqlite3_column_text(st, c);
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

inline std::string One(const std::string& path, const std::string& sql) {
    auto rows = Query(path, sql);
    return rows.empty() ? "" : rows.front();
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Options for a recorder on `path` that writes as soon as it is asked to.
inline record::Recorder::Options Options(const std::string& path, int64_t flushMs = 1000) {
    record::Recorder::Options options;
    options.path = path;
    options.flushMs = flushMs;
    return options;
}

// Faults a recorder told of, collected from its writer thread.
struct Faults {
    std::mutex mutex;
    std::vector<record::Fault> seen;
    record::Recorder::FaultHandler Handler() {
        return [this](const record::Fault& f) {
            std::lock_guard lock(mutex);
            seen.push_back(f);
        };
    }
    std::vector<record::Fault> Seen() {
        std::lock_guard lock(mutex);
        return seen;
    }
    int Count(record::FaultKind kind) {
        int n = 0;
        for (const auto& f : Seen()) n += f.kind == kind ? 1 : 0;
        return n;
    }
};

}  // namespace recordtest
