#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace record {

// Reads one host's history from the record, on its own read-only connection (the writer's
// transactions never block it: WAL). Not thread-safe; the window's thread owns it.
class RecordReader {
public:
    struct Point {
        int64_t timeMs;
        int32_t rtt;  // ms; -1 for a loss
    };
    struct Minute {
        int64_t minuteMs;
        int probes;
        int losses;
        int rttMin;  // -1 when the minute had no answer
        int rttMax;
        double rttAvg;  // 0 when the minute had no answer
    };
    struct Alert {
        int64_t timeMs;
        std::string kind;
        std::string detail;
    };

    explicit RecordReader(std::string path) : path_(std::move(path)) {}
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Appends the samples of (list, address) with from <= time < to, oldest first. False when
    // the record cannot be read (missing, of another version, damaged).
    bool ReadSamples(int list, const std::string& address, int64_t fromMs, int64_t toMs,
                     std::vector<Point>& out);
    bool ReadMinutes(int list, const std::string& address, int64_t fromMs, int64_t toMs,
                     std::vector<Minute>& out);
    bool ReadAlerts(int list, const std::string& address, int64_t fromMs, int64_t toMs,
                    std::vector<Alert>& out);
    // The time of the host's first sample or minute; -1 when it has none.
    int64_t FirstTime(int list, const std::string& address);
    // The time of the host's newest sample; -1 when it has none.
    int64_t LastTime(int list, const std::string& address);

private:
    bool Ready();
    std::vector<int64_t> HostIds(int list, const std::string& address);

    const std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace record
