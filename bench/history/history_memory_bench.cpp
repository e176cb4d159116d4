// Memory of the latency history at many hosts after ten minutes of measuring: results of
// `--hosts` hosts, each probed every second (1000 ms + its round trip), are appended for
// `--seconds` of simulated time in the order they would arrive, with a clock that the program
// moves itself, so no wall time passes. Mixed hosts answer in 5 to 400 ms and lose one probe
// in twenty (a loss takes 5000 ms); with --fastest every host answers at once and loses
// nothing, which gives the most results a host can have. Prints the heap the history holds
// (glibc's count of bytes in use, before and after), the store's own estimate, and the CPU
// time of one append, over the whole run and after the first ten minutes (rings full).
//
//   history_memory_bench [--hosts N] [--seconds S] [--fastest]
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
#include "platform/ipv4_address.h"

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
    std::fprintf(stderr, "usage: history_memory_bench [--hosts N] [--seconds S] [--fastest]\n");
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
    bool fastest = false;
    for (int i = 1; i < argc; i += 2) {
        if (std::string(argv[i]) == "--fastest") {
            fastest = true;
            --i;
            continue;
        }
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
    long appended = 0, appendedAfterSpan = 0;
    const double cpuStart = CpuSeconds();
    double cpuAtSpan = -1;
    while (!due.empty() && due.top().atMs < endMs) {
        const Due d = due.top();
        due.pop();
        if (cpuAtSpan < 0 && d.atMs >= LatencyHistory::kSpanMs) cpuAtSpan = CpuSeconds();
        const uint32_t n = sent[d.host]++;
        const auto address = platform::Ipv4Address::FromNetworkOrder(0xC6120000u + d.host);
        const bool lost = !fastest && (n + d.host) % 20 == 19;
        const int32_t rtt = fastest ? 0
                            : lost  ? -1
                                    : static_cast<int32_t>(5 + (n * 7 + d.host * 13) % 396);
        history.Append(address, rtt, d.atMs);
        ++appended;
        if (cpuAtSpan >= 0) ++appendedAfterSpan;
        due.push({d.atMs + 1000 + (lost ? 5000 : rtt), d.host});
    }
    const double cpuEnd = CpuSeconds();
    const size_t heap1 = HeapInUse();

    std::vector<LatencyHistory::Sample> samples;
    size_t most = 0;
    for (int h = 0; h < hosts; ++h) {
        history.Read(
            platform::Ipv4Address::FromNetworkOrder(0xC6120000u + static_cast<uint32_t>(h)),
            samples);
        most = std::max(most, samples.size());
    }
    std::printf(
        "history hosts=%d seconds=%d load=%s appended=%ld heap_bytes=%zu heap_mb=%.2f "
        "estimate_bytes=%zu bytes_per_host=%.0f most_samples_per_host=%zu append_ns=%.0f "
        "append_ns_after_10min=%.0f\n",
        hosts, seconds, fastest ? "fastest" : "mixed", appended, heap1 - heap0,
        (heap1 - heap0) / 1e6, history.MemoryBytes(), static_cast<double>(heap1 - heap0) / hosts,
        most, (cpuEnd - cpuStart) / static_cast<double>(appended) * 1e9,
        appendedAfterSpan > 0 ? (cpuEnd - cpuAtSpan) / static_cast<double>(appendedAfterSpan) * 1e9
                              : 0.0);
    return 0;
}
