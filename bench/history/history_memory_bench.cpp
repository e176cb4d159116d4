// Memory of the latency history at many hosts after ten minutes of measuring: results of
// `--hosts` hosts, each probed every second (1000 ms + its round trip, one in twenty lost), are
// appended for `--seconds` of simulated time in the order they would arrive, with a clock
// that the program moves itself, so no wall time passes. Prints the heap the history holds
// (glibc's count of bytes in use, before and after), the store's own estimate, and the time
// one append takes once every host is full.
//
//   history_memory_bench [--hosts N] [--seconds S]
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <string>
#include <vector>

#include "latency_history.h"

namespace {

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int Usage() {
    std::fprintf(stderr, "usage: history_memory_bench [--hosts N] [--seconds S]\n");
    return 2;
}

struct Due {
    int64_t atMs;
    uint32_t host;
    bool operator>(const Due& other) const { return atMs > other.atMs; }
};

}  // namespace

int main(int argc, char** argv) {
    int hosts = 2000, seconds = 600;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return Usage();
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--hosts") {
            hosts = std::atoi(value.c_str());
        } else if (key == "--seconds") {
            seconds = std::atoi(value.c_str());
        } else {
            return Usage();
        }
    }
    if (hosts < 1 || hosts > 100000 || seconds < 1 || seconds > 86400) return Usage();

    // Each host's next result, soonest first; hosts start spread over the first second.
    std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
    for (int h = 0; h < hosts; ++h) due.push({h * 1000LL / hosts, static_cast<uint32_t>(h)});
    std::vector<uint32_t> sent(static_cast<size_t>(hosts), 0);

    const size_t heap0 = HeapInUse();
    LatencyHistory history;
    history.Clear(0);
    const int64_t endMs = seconds * 1000LL;
    long appended = 0, timedAppends = 0;
    double timedCpu = 0;
    const int64_t timedFromMs = std::min<int64_t>(endMs - 1, LatencyHistory::kSpanMs + 1000);
    double cpuMark = 0;
    bool timing = false;
    while (!due.empty() && due.top().atMs < endMs) {
        const Due d = due.top();
        due.pop();
        if (!timing && d.atMs >= timedFromMs) {
            timing = true;
            cpuMark = CpuSeconds();
        }
        const uint32_t n = sent[d.host]++;
        const uint32_t address = 0xC6120000u + d.host;
        // Round trips of 5 to 400 ms, a loss every twentieth probe (which takes 5000 ms).
        const bool lost = (n + d.host) % 20 == 19;
        const int32_t rtt = lost ? -1 : static_cast<int32_t>(5 + (n * 7 + d.host * 13) % 396);
        history.Append(address, rtt, d.atMs);
        ++appended;
        if (timing) ++timedAppends;
        due.push({d.atMs + 1000 + (lost ? 5000 : rtt), d.host});
    }
    if (timing) timedCpu = CpuSeconds() - cpuMark;
    const size_t heap1 = HeapInUse();

    std::vector<LatencyHistory::Sample> samples;
    size_t most = 0;
    for (int h = 0; h < hosts; ++h) {
        history.Read(0xC6120000u + static_cast<uint32_t>(h), samples);
        most = std::max(most, samples.size());
    }
    std::printf(
        "history hosts=%d seconds=%d appended=%ld heap_bytes=%zu heap_mb=%.2f estimate_bytes=%zu "
        "bytes_per_host=%.0f most_samples_per_host=%zu append_ns_when_full=%.0f\n",
        hosts, seconds, appended, heap1 - heap0, (heap1 - heap0) / 1e6, history.MemoryBytes(),
        static_cast<double>(heap1 - heap0) / hosts, most,
        timedAppends > 0 ? timedCpu / timedAppends * 1e9 : 0.0);
    return 0;
}
