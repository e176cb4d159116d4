// Our side of the comparison (scripts/bench.sh): one real probe worker per host of a host file,
// their results posted to a registered window and taken off its queue by one thread, as the
// window's thread does, minus the drawing. Runs for a fixed time, then writes every result with
// the moment it was taken and the CPU and memory that this process and the echo helper used.
// Runs only inside lab/run-in-lab.
//
//   compare_ours [--helper PATH] HOSTFILE SECONDS OUTFILE
//
// --helper runs another build of the echo helper, to compare one with another.
// OUTFILE lines: "r ADDRESS MICROSECONDS RTT" per result (RTT -1: no reply), then one
// "cost ..." line (see WriteOutput).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "echo/echo_service.h"
#include "ping_thread.h"
#include "platform/fd_limit.h"
#include "platform/ipv4_address.h"
#include "platform/thread.h"
#include "proc_usage.h"
#include "tests/support/ci.h"
#include "tests/support/message_queue_sink.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMaxHosts = 4096;

struct Taken {
    platform::Ipv4Address address;
    int64_t atUs;
    int32_t rtt;
};

std::vector<std::string> ReadHosts(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> hosts;
    std::string line;
    while (std::getline(in, line)) {
        if (platform::Ipv4Address::Parse(line)) hosts.push_back(line);
    }
    return hosts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--helper") {
        platform::SetEchoHelperPath(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: compare_ours [--helper PATH] HOSTFILE SECONDS OUTFILE\n");
        return 2;
    }
    const std::vector<std::string> hosts = ReadHosts(argv[1]);
    const int seconds = std::atoi(argv[2]);
    if (hosts.empty() || hosts.size() > kMaxHosts || seconds < 1 || seconds > 600) {
        std::fprintf(stderr, "compare_ours: 1 to %zu hosts and 1 to 600 seconds, please\n",
                     kMaxHosts);
        return 2;
    }
    if (int code = support::RequireLab("compare_ours")) return code;
    platform::RaiseOpenFileLimit();
    const auto status = platform::StartEchoService();
    if (!status.ok) {
        std::fprintf(stderr, "compare_ours: %s\n", platform::DescribeStartFailure(status).c_str());
        return 1;
    }

    support::MessageQueueSink sink;
    const platform::WindowHandle window = platform::RegisterWindow(&sink);
    const auto start = Clock::now();
    std::vector<Taken> taken;
    taken.reserve(hosts.size() * static_cast<size_t>(seconds + 1));
    std::atomic<bool> taking{true};
    std::thread windowThread([&] {
        while (taking.load(std::memory_order_relaxed)) {
            auto message = sink.Wait(50);
            if (!message) continue;
            const auto at =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
            const auto* result = message->payload.Get<ProbeResult>();
            taken.push_back({platform::Ipv4Address::FromNetworkOrder(message->wparam), at.count(),
                             result->roundTripTime});
        }
    });

    std::vector<platform::ThreadHandle> workers(hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i) {
        CPingThread* worker = CPingThread::Create(&workers[i]);
        if (!worker) {
            std::fprintf(stderr, "compare_ours: worker %zu could not be started\n", i);
            return 1;
        }
        worker->SetTarget(hosts[i]);
        worker->SetDestination(window, WM_PROBE_SERVER);
        worker->Start();
    }

    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    taking = false;
    windowThread.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const bench::ProcUsage self = bench::ReadOwnUsage();
    const bench::ProcUsage helper = bench::ReadProcessUsage(platform::EchoHelperProcessId());

    // A worker in the middle of a probe leaves after it, at most the echo time-out later.
    for (auto& w : workers) platform::PostThreadMessage(w.Id(), platform::WM_QUIT);
    const auto quitBy = Clock::now() + std::chrono::milliseconds(CPingThread::kEchoTimeoutMs +
                                                                 CPingThread::kProbeIntervalMs);
    size_t ended = 0;
    for (auto& w : workers) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(quitBy - Clock::now());
        ended += w.Wait(static_cast<uint32_t>(std::max<int64_t>(left.count(), 0)));
    }
    platform::UnregisterWindow(window);

    FILE* out = std::fopen(argv[3], "w");
    if (!out) {
        std::perror(argv[3]);
        return 1;
    }
    std::fprintf(out, "# ours: %zu hosts, %d s, helper socket %s\n", hosts.size(), seconds,
                 status.mode.c_str());
    for (const Taken& t : taken) {
        std::fprintf(out, "r %s %lld %d\n", t.address.ToString().c_str(),
                     static_cast<long long>(t.atUs), t.rtt);
    }
    std::fprintf(out,
                 "cost cpu_s=%.3f switches=%ld rss_kib=%ld helper_cpu_s=%.3f helper_switches=%ld "
                 "helper_rss_kib=%ld wall_s=%.3f results=%zu hosts=%zu ended=%zu\n",
                 self.cpuSeconds, self.switches, self.peakRssKiB, helper.cpuSeconds,
                 helper.switches, helper.peakRssKiB, wall, taken.size(), hosts.size(), ended);
    std::fclose(out);
    return self.ok && helper.ok ? 0 : 1;
}
