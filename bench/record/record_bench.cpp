// The measurement record's costs: CPU per recorded result with many hosts (the window thread's
// part and the whole process), and the file's size per host and day at full resolution.
//   record_bench [--hosts N] [--seconds S]            CPU per result (default 2000 hosts, 180 s)
//   record_bench --size [--hosts N] [--hours H]       size per host and day (default 20, 24)
// Time is simulated: each simulated second queues one result per host and has the writer
// commit them in one transaction, as it does once a second while measuring.
#include <sqlite3.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ipv4_address.h"
#include "recorder.h"

namespace {

// Reads whichever clock is passed, either the whole process's CPU time or the calling thread's.
double CpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Deterministic round trips between 5 and 400 ms with 2 % loss and a little jitter.
int RoundTrip(int host, int64_t step) {
    // Mixes the host and the step, so losses fall on different steps for different hosts. When h %
    // 50 is 0 the probe is lost, which is one in fifty.
    const uint32_t h = static_cast<uint32_t>(host * 2654435761u ^ step * 40503u);
    if (h % 50 == 0) return -1;
    // Each host keeps a level of 5 + host % 396, and 0 to 6 ms of jitter is added. For example,
    // host 10 answers in 15 to 21 ms.
    return 5 + host % 396 + static_cast<int>((h >> 8) % 7);
}

struct Host {
    std::string text;
    std::string description;
    platform::Ipv4Address address;
};

std::vector<Host> MakeHosts(int count) {
    std::vector<Host> hosts;
    for (int i = 0; i < count; ++i) {
        Host h;
        // Puts 250 hosts under each third octet, with the last octet running from 1 to 250. For
        // example, i = 251 gives 198.18.1.2.
        h.text = "198.18." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        h.description = "-节点" + std::to_string(i);
        h.address = *platform::Ipv4Address::Parse(h.text);
        hosts.push_back(h);
    }
    return hosts;
}

std::string TempPath() {
    // mkdtemp fills in the XXXXXX inside this writable array, which makes a new directory for each
    // run. The record file goes inside it.
    char dir[] = "/tmp/record-bench-XXXXXX";
    return std::string(mkdtemp(dir)) + "/record.sqlite3";
}

int64_t FileBytes(const std::string& path) {
    int64_t total = 0;
    // Adds the write-ahead log to the main file. A file that is missing sets `ec` and is skipped
    // rather than throwing.
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path + suffix, ec);
        if (!ec) total += static_cast<int64_t>(size);
    }
    return total;
}

int CpuBench(int hostCount, int seconds) {
    const std::vector<Host> hosts = MakeHosts(hostCount);
    const std::string path = TempPath();
    const int64_t t0 = 1'797'120'000'000;
    double windowCpu = 0;
    // Process CPU time includes every thread, the writer's among them, along with the recorder's
    // destruction at the end of the block below.
    const double before = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    {
        record::Recorder::Options options;
        options.path = path;
        options.flushMs = 3'600'000;  // commits only when asked: once per simulated second
        record::Recorder recorder(std::move(options), {});
        recorder.OnRunStarted(0, t0);
        for (int s = 0; s < seconds; ++s) {
            // Only the loop that hands results over is counted as window-thread time; Flush is
            // left out.
            const double w0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            for (int i = 0; i < hostCount; ++i) {
                const int rtt = RoundTrip(i, s);
                const ProbeResult r{hosts[i].address.NetworkOrder(), rtt, rtt < 0 ? 0u : 57u,
                                    RouterReport{}};
                // t0 + s·1000 + i % 997 spreads arrivals across the second. For example, host 1000
                // arrives at +3 ms.
                recorder.OnResult({i % 3, hosts[i].text, hosts[i].description, hosts[i].address, r,
                                   t0 + s * 1000 + i % 997});
            }
            windowCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - w0;
            recorder.Flush();
        }
        // The recorder is destroyed when the block ends, which happens before total CPU time and
        // file size are read.
        recorder.OnRunStopped(t0 + seconds * 1000);
    }
    const double total = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before;
    const double results = static_cast<double>(hostCount) * seconds;
    std::printf(
        "record cpu hosts=%d seconds=%d results=%.0f total_us_per_result=%.2f "
        "window_thread_us_per_result=%.3f file_mb=%.1f\n",
        hostCount, seconds, results, total * 1e6 / results, windowCpu * 1e6 / results,
        FileBytes(path) / 1e6);
    // Removes the whole temporary directory, not just the record file.
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    return 0;
}

int SizeBench(int hostCount, int hours) {
    const std::vector<Host> hosts = MakeHosts(hostCount);
    const std::string path = TempPath();
    const int64_t t0 = 1'797'120'000'000;
    // Widened to 64 bits before the multiply. For example, 24 hours gives 86,400,000 ms.
    const int64_t span = int64_t{hours} * 3'600'000;
    // The time of each host's next probe. A host's posts follow its own cadence, not the
    // one-second loop.
    std::vector<int64_t> next(static_cast<size_t>(hostCount), t0);
    std::vector<int64_t> step(static_cast<size_t>(hostCount), 0);
    int64_t results = 0;
    {
        record::Recorder::Options options;
        options.path = path;
        options.flushMs = 3'600'000;
        record::Recorder recorder(std::move(options), {});
        // A worker probes, waits for the answer or its 5000 ms time-out, posts, sleeps 1000 ms.
        for (int64_t now = t0; now < t0 + span; now += 1000) {
            for (int i = 0; i < hostCount; ++i) {
                // Posts every probe that starts before the end of this second. A host answering in
                // 15 ms posts at t0 + 15 ms and probes next at t0 + 1015 ms. A loss posts at +5000
                // ms and pushes the next probe out by 6000 ms.
                while (next[i] < now + 1000) {
                    const int rtt = RoundTrip(i, step[i]++);
                    const int64_t at = next[i] + (rtt < 0 ? 5000 : rtt);
                    const ProbeResult r{hosts[i].address.NetworkOrder(), rtt, rtt < 0 ? 0u : 57u,
                                        RouterReport{}};
                    recorder.OnResult(
                        {1, hosts[i].text, hosts[i].description, hosts[i].address, r, at});
                    next[i] = at + 1000;
                    ++results;
                }
            }
            // Commits once every ten simulated seconds.
            if ((now - t0) % 10'000 == 0) recorder.Flush();
        }
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // TRUNCATE copies the write-ahead log into the main file and empties the log, so the page
    // sizes below describe the whole database.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    // Returns −1 when the statement cannot be prepared or yields no row. The dbstat table exists
    // only in SQLite builds that enable it.
    auto scalar = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        int64_t v = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    };
    const int64_t samplesBytes = scalar("SELECT sum(pgsize) FROM dbstat WHERE name = 'sample'");
    const int64_t minutesBytes = scalar("SELECT sum(pgsize) FROM dbstat WHERE name = 'minute'");
    sqlite3_close(db);
    // Fractional days scale the per-day figures. For example, 6 hours is 0.25 days, so those
    // figures come out at four times the measured bytes.
    const double days = hours / 24.0;
    const int64_t file = FileBytes(path);
    std::printf(
        "record size hosts=%d hours=%d results=%lld file_bytes=%lld "
        "file_kb_per_host_day=%.1f samples_kb_per_host_day=%.1f minutes_kb_per_host_day=%.1f "
        "bytes_per_result=%.1f\n",
        hostCount, hours, static_cast<long long>(results), static_cast<long long>(file),
        file / 1000.0 / hostCount / days, samplesBytes / 1000.0 / hostCount / days,
        minutesBytes / 1000.0 / hostCount / days, static_cast<double>(file) / results);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool size = false;
    // A `hosts` of −1 means none was given, and each mode then picks its own default.
    int hosts = -1, seconds = 180, hours = 24;
    // Options may come in any order. An option that takes a value but has none after it, or an
    // unknown word, prints the usage.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size") {
            size = true;
        } else if (arg == "--hosts" && i + 1 < argc) {
            hosts = std::atoi(argv[++i]);
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (arg == "--hours" && i + 1 < argc) {
            hours = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: record_bench [--hosts N] [--seconds S]\n"
                         "       record_bench --size [--hosts N] [--hours H]\n");
            return 2;
        }
    }
    return size ? SizeBench(hosts > 0 ? hosts : 20, hours)
                : CpuBench(hosts > 0 ? hosts : 2000, seconds);
}
