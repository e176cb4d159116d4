#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// Builds a measurement record for tests and benchmarks: the schema of record_fixture.sql
// (tables of its own behind the documented views), filled row by row in one transaction.
class RecordFixture {
public:
    explicit RecordFixture(const std::string& path);
    ~RecordFixture();  // commits
    RecordFixture(const RecordFixture&) = delete;
    RecordFixture& operator=(const RecordFixture&) = delete;

    int AddHost(const std::string& list, const std::string& host, const std::string& description,
                const std::string& address);
    // `rttMs` < 0: a loss (NULL, TTL 0).
    void AddResult(int64_t timeMs, int hostId, int rttMs, int ttl = 57,
                   const std::string& router = {});
    void AddMinute(int64_t minuteMs, int hostId, int probes, int losses, std::optional<int> rttMin,
                   std::optional<double> rttAvg, std::optional<int> rttMax,
                   std::optional<double> jitter);
    void AddRun(int64_t startMs, std::optional<int64_t> stopMs, int userType);
    void AddAlert(int64_t timeMs, int hostId, const std::string& kind, const std::string& detail);
    // One hop of a route snapshot; `hopAddress` empty: nobody answered (NULL), and no round
    // trips either.
    void AddRouteHop(int64_t timeMs, int hostId, int hop, const std::string& hopAddress, int sent,
                     int lost, int rttAvg, int lossBegins);
    // Commits what was added so far (the fixture stays open for more).
    void Commit();

private:
    void Exec(const char* sql);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* result_ = nullptr;
};
