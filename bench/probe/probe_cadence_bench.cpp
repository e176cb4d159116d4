// Runs many probe workers against the lab's hosts 198.18.16.0 and up (20 +- 10 ms) and reports
// how closely each keeps its cadence of 1000 ms plus the round trip, whether any probe was
// lost, and the CPU that the workers and the echo helper spend. Runs only inside lab/run-in-lab.
#include <arpa/inet.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "echo/echo_service.h"
#include "ping_thread.h"
#include "platform/fd_limit.h"
#include "platform/ipv4_address.h"
#include "platform/thread.h"
#include "platform/window_message.h"
#include "tests/support/ci.h"
#include "tests/support/proc.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kFirstHost = 0xC6121000u;  // 198.18.16.0
constexpr int kMaxWorkers = 4096;             // the lab config's /20

struct Sample {
    Clock::time_point at;
    int32_t rtt;
};

// Stamps every result as it is posted, per host.
class Recorder : public platform::MessageSink {
public:
    explicit Recorder(int workers) : byHost_(workers) {}
    // Takes the arrival time before the lock, so waiting on another poster does not add to the
    // stamp.
    void Enqueue(platform::WindowMessage message) override {
        const auto* r = message.payload.Get<ProbeResult>();
        const auto now = Clock::now();
        const int64_t i = static_cast<int64_t>(ntohl(r->address)) - kFirstHost;
        std::lock_guard lock(mutex_);
        // A result that arrives outside the recording window is dropped without being counted as a
        // stray.
        if (!recording_) return;
        // An address below the first host, or past the last started worker, is counted in strays_
        // and not stored.
        if (i < 0 || i >= static_cast<int64_t>(byHost_.size())) {
            ++strays_;
            return;
        }
        byHost_[i].push_back({now, r->roundTripTime});
    }
    void Record(bool on) {
        std::lock_guard lock(mutex_);
        recording_ = on;
    }
    // Returns a copy taken under the lock, so results posted later cannot change what main
    // analyses.
    std::vector<std::vector<Sample>> Take() {
        std::lock_guard lock(mutex_);
        return byHost_;
    }
    int Strays() {
        std::lock_guard lock(mutex_);
        return strays_;
    }

private:
    std::mutex mutex_;
    bool recording_ = false;
    std::vector<std::vector<Sample>> byHost_;
    int strays_ = 0;
};

// Adds the seconds and the microseconds separately before dividing. For example, 0.6 s user and
// 0.7 s system give 1,300,000 µs, which is 1.3 s.
double CpuSeconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double SelfCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}

// User and system time of another process, from /proc; negative when it cannot be read.
double ProcessCpuSeconds(int pid) { return pid <= 0 ? -1 : support::CpuSeconds(pid); }

long ResidentKiB() { return support::ResidentKib(); }

// `v` sorted.
double Percentile(const std::vector<int64_t>& v, double p) {
    if (v.empty()) return 0;
    // Nearest rank: k = ceil(p·n) − 1, capped at n − 1. With n = 1000, p = 0.5 gives k = 499, and
    // p = 1.0 gives k = 999, the largest value.
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
    return static_cast<double>(v[k]);
}

}  // namespace

int main(int argc, char** argv) {
    const int workers = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    if (workers < 1 || workers > kMaxWorkers || seconds < 3 || seconds > 600) {
        std::fprintf(stderr, "usage: %s [workers 1..%d] [seconds 3..600]\n", argv[0], kMaxWorkers);
        return 2;
    }
    // Outside the lab, RequireLab returns a nonzero code, and the program exits with that code.
    if (int code = support::RequireLab("probe_cadence_bench")) return code;
    platform::RaiseOpenFileLimit();
    const auto status = platform::StartEchoService();
    if (!status.ok) {
        std::fprintf(stderr, "echo service: %s\n", platform::DescribeStartFailure(status).c_str());
        return 1;
    }

    Recorder recorder(workers);
    // Results reach the recorder through this handle, which every worker is given as its
    // destination.
    const platform::WindowHandle window = platform::RegisterWindow(&recorder);
    // Each worker's handle is kept here, so that it can later be sent WM_QUIT and waited on.
    std::vector<platform::ThreadHandle> handles(workers);
    const auto startBegin = Clock::now();
    for (int i = 0; i < workers; ++i) {
        CPingThread* w = CPingThread::Create(&handles[i]);
        if (!w) {
            std::fprintf(stderr, "worker %d could not be started\n", i);
            return 1;
        }
        // Worker i probes kFirstHost + i in network order, which the recorder maps back to slot i.
        const uint32_t address = htonl(kFirstHost + static_cast<uint32_t>(i));
        w->SetTarget(platform::Ipv4Address::FromNetworkOrder(address).ToString());
        w->SetDestination(window, WM_PROBE_SERVER);
        w->Start();
    }
    // Covers the creation and the start of every worker.
    const double startMs =
        std::chrono::duration<double, std::milli>(Clock::now() - startBegin).count();

    // Let every worker settle into its cadence, then measure.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The helper's CPU time is read before and after the window. With no helper process id, both
    // reads are −1, so helperCpu comes out as 0.
    const int helper = platform::EchoHelperProcessId();
    const double selfCpu0 = SelfCpuSeconds(), helperCpu0 = ProcessCpuSeconds(helper);
    const auto t0 = Clock::now();
    // Only results posted between these two calls are kept, so those from the settling seconds are
    // left out.
    recorder.Record(true);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    recorder.Record(false);
    // Uses the measured wall time rather than `seconds`, because the sleep may run over.
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double selfCpu = SelfCpuSeconds() - selfCpu0;
    const double helperCpu = ProcessCpuSeconds(helper) - helperCpu0;
    // Memory is read while all the workers are still running.
    const long rss = ResidentKiB();

    const auto quitBegin = Clock::now();
    for (auto& h : handles) platform::PostThreadMessage(h.Id(), platform::WM_QUIT);
    int ended = 0;
    // Each wait lasts up to 10 s, and its result is added to `ended`.
    for (auto& h : handles) ended += h.Wait(10000);
    const double quitMs =
        std::chrono::duration<double, std::milli>(Clock::now() - quitBegin).count();
    platform::UnregisterWindow(window);

    // Lateness of each pass: gap between two results less 1000 ms and the later round trip.
    std::vector<int64_t> late;
    long results = 0, lost = 0;
    double rttSum = 0;
    int silentHosts = 0;
    for (const auto& samples : recorder.Take()) {
        if (samples.empty()) ++silentHosts;
        results += static_cast<long>(samples.size());
        for (size_t k = 0; k < samples.size(); ++k) {
            if (samples[k].rtt < 0) ++lost;
            // A lost probe adds 0 to the sum but still counts in `results`, which is the divisor
            // of the mean.
            rttSum += std::max(samples[k].rtt, 0);
            // A host's first result has no earlier result to measure a gap from.
            if (k == 0) continue;
            const int64_t gapMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      samples[k].at - samples[k - 1].at)
                                      .count();
            // A lost probe counts its 5000 ms time-out in place of a round trip. For example, a
            // gap of 1150 ms with a 120 ms round trip gives 30 ms late, and a gap of 6010 ms after
            // a loss gives 10 ms.
            late.push_back(gapMs - 1000 - (samples[k].rtt >= 0 ? samples[k].rtt : 5000));
        }
    }
    // Sorted so that Percentile can index by rank and front() is the minimum.
    std::sort(late.begin(), late.end());
    double sum = 0, sumSq = 0;
    for (int64_t v : late) {
        sum += static_cast<double>(v);
        sumSq += static_cast<double>(v) * static_cast<double>(v);
    }
    // Taking at least 1 makes the mean of no gaps 0 rather than a division by zero.
    const double n = static_cast<double>(std::max<size_t>(late.size(), 1));
    const double mean = sum / n;
    // The variance is the mean of the squares less the square of the mean. It is held at 0 or
    // above, since rounding can drive it slightly negative.
    const double stddev = std::sqrt(std::max(0.0, sumSq / n - mean * mean));

    std::printf("workers %d, measured %.1f s (after 2 s to settle), socket mode %s\n", workers,
                wall, std::getenv("LAB_MODE"));
    std::printf("start of all workers: %.0f ms; quit of all: %d ended in %.0f ms\n", startMs, ended,
                quitMs);
    std::printf(
        "results %ld (%.3f per worker and second), lost %ld, hosts without a result %d, strays %d, "
        "mean round trip %.1f ms\n",
        results, static_cast<double>(results) / workers / wall, lost, silentHosts,
        recorder.Strays(), rttSum / static_cast<double>(std::max(results, 1L)));
    std::printf(
        "pass lateness (gap - 1000 ms - round trip), ms: mean %.2f  sd %.2f  p50 %.0f  "
        "p90 %.0f  p99 %.0f  p99.9 %.0f  max %.0f  min %.0f\n",
        mean, stddev, Percentile(late, 0.5), Percentile(late, 0.9), Percentile(late, 0.99),
        Percentile(late, 0.999), Percentile(late, 1.0),
        late.empty() ? 0.0 : static_cast<double>(late.front()));
    std::printf("CPU: workers' process %.2f s = %.1f%% of one core; echo helper %.2f s = %.1f%%\n",
                selfCpu, 100 * selfCpu / wall, helperCpu, 100 * helperCpu / wall);
    std::printf("resident memory of the workers' process: %ld KiB\n", rss);
    // Succeeds only if every worker ended, no probe was lost and every host gave a result.
    return ended == workers && lost == 0 && silentHosts == 0 ? 0 : 1;
}
