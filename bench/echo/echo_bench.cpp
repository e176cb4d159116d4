// Echo service figures inside the lab (bench/echo/lab.conf):
//   echo_bench rtt [--probes N]   round-trip error per configured delay
//   echo_bench cpu [--hosts N] [--probes N] [--interval MS]
//                                 CPU time of the helper while N hosts are probed the way the
//                                 workers do it: one thread per host, a probe, then a pause
// Run it through lab/run-in-lab; see bench/echo/README.md.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "echo/echo_client.h"
#include "echo/echo_service.h"
#include "platform/ipv4_address.h"
#include "tests/support/ci.h"
#include "tests/support/proc.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// Every probe sends this same 32-byte payload; the threads only read it.
const std::vector<uint8_t> kPayload(32, 0xAA);

// Probes `host` once; -1 for no answer, else the round-trip time.
long ProbeOnce(EchoHandle handle, uint32_t host, uint32_t timeoutMs) {
    IcmpEchoReply reply{};
    // Only a return of exactly 1 counts as an answer; any other return, whether a timeout or an
    // error, gives -1.
    if (IcmpSendEcho(handle, host, kPayload.data(), static_cast<uint16_t>(kPayload.size()), &reply,
                     timeoutMs) != 1) {
        return -1;
    }
    return reply.roundTripTime;
}

// User and system CPU seconds of a process, from /proc/<pid>/stat.
double CpuSeconds(int pid) { return pid <= 0 ? -1 : support::CpuSeconds(pid); }

// Covers every thread of this program, so Cpu can report the client side's own cost next to the
// helper's.
double ProcessCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs one thread per configured delay. Thread i probes its own host in turn, and each thread
// appends only to its own rtts[i], which is sized before any thread starts.
int Rtt(int probes) {
    const uint32_t delays[] = {0, 1, 25, 150, 399, 2000};
    std::vector<std::vector<long>> rtts(std::size(delays));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(delays); ++i) {
        threads.emplace_back([&, i] {
            EchoHandle handle = IcmpCreateFile();
            // The host follows the delay's index: delay 150 is index 3, so its host is
            // 198.18.0.13.
            const auto host = platform::Ipv4Address::FromOctets(198, 18, 0, uint8_t(10 + i));
            for (int k = 0; k < probes; ++k) {
                rtts[i].push_back(ProbeOnce(handle, host.NetworkOrder(), 5000));
            }
            IcmpCloseHandle(handle);
        });
    }
    for (auto& t : threads) t.join();
    std::printf("%8s %6s %8s %8s %8s %8s  (error = measured - configured, ms)\n", "delay", "n",
                "lost", "min", "mean", "max");
    for (size_t i = 0; i < std::size(delays); ++i) {
        // The min and max start at far-off values. When n stays 0 because every probe was lost,
        // the row prints 0 instead.
        long lost = 0, min = 1 << 30, max = -(1 << 30), sum = 0, n = 0;
        for (long rtt : rtts[i]) {
            if (rtt < 0) {
                ++lost;
                continue;
            }
            // An answer of 152 ms for the 150 ms delay gives an error of 2.
            long error = rtt - static_cast<long>(delays[i]);
            min = std::min(min, error);
            max = std::max(max, error);
            sum += error;
            ++n;
        }
        std::printf("%8u %6ld %8ld %8ld %8.2f %8ld\n", delays[i], n, lost, n ? min : 0,
                    n ? static_cast<double>(sum) / static_cast<double>(n) : 0.0, n ? max : 0);
    }
    return 0;
}

int Cpu(int hosts, int probes, int intervalMs) {
    std::atomic<long> answered{0}, lost{0};
    // CpuSeconds gives -1 when the helper has no process id, so both reads are -1 and the helper
    // figure comes out as 0.
    double helperBefore = CpuSeconds(EchoHelperProcessId());
    double selfBefore = ProcessCpuSeconds();
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int h = 0; h < hosts; ++h) {
        threads.emplace_back([&, h] {
            EchoHandle handle = IcmpCreateFile();
            const uint32_t address =
                platform::Ipv4Address::FromOctets(198, 18, uint8_t(16 + h / 256), uint8_t(h % 256))
                    .NetworkOrder();
            for (int k = 0; k < probes; ++k) {
                (ProbeOnce(handle, address, 5000) < 0 ? lost : answered)++;
                // An interval of 0 sends the probes back to back.
                if (intervalMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            }
            IcmpCloseHandle(handle);
        });
    }
    for (auto& t : threads) t.join();
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double helper = CpuSeconds(EchoHelperProcessId()) - helperBefore;
    double self = ProcessCpuSeconds() - selfBefore;
    long total = answered + lost;
    std::printf("hosts %d x probes %d (interval %d ms): %ld answered, %ld lost, %.1f s wall\n",
                hosts, probes, intervalMs, answered.load(), lost.load(), wall);
    std::printf("helper CPU: %.2f s (%.1f us per probe)\n", helper,
                helper * 1e6 / static_cast<double>(total));
    std::printf("client CPU (threads, dispatch, this program): %.2f s\n", self);
    return answered > 0 ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: echo_bench rtt [--probes N]\n"
                 "       echo_bench cpu [--hosts N] [--probes N] [--interval MS]\n"
                 "Run inside the lab: lab/run-in-lab --config bench/echo/lab.conf -- ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string mode = argv[1];
    int hosts = 1000, probes = mode == "rtt" ? 20 : 60, interval = 1000;
    // Options come in key and value pairs. A trailing key without a value is left out of the loop
    // and caught by the argc check below.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        int value = std::atoi(argv[i + 1]);
        // Out-of-range values are not clamped; they fall through to Usage.
        if (key == "--hosts" && value > 0 && value <= 1024) {
            hosts = value;
        } else if (key == "--probes" && value > 0) {
            probes = value;
        } else if (key == "--interval" && value >= 0) {
            interval = value;
        } else {
            return Usage();
        }
    }
    // argv holds the program name, the mode and then pairs, so a complete command line has an even
    // argc. "echo_bench cpu --hosts" gives 3 and is rejected.
    if (argc % 2 != 0) return Usage();
    // A nonzero result from RequireLab becomes the exit code.
    if (int code = support::RequireLab("echo_bench")) return code;
    // The helper path is set before the service is started.
    SetEchoHelperPath(ECHO_HELPER);
    EchoServiceStatus status = StartEchoService();
    if (!status.ok) {
        std::fprintf(stderr, "echo_bench: %s\n", DescribeStartFailure(status).c_str());
        return 1;
    }
    std::printf("lab mode %s, helper socket %s\n", std::getenv("LAB_MODE"), status.mode.c_str());
    if (mode == "rtt") return Rtt(probes);
    if (mode == "cpu") return Cpu(hosts, probes, interval);
    // A mode other than rtt or cpu is rejected only here, after the lab check and the service
    // start.
    return Usage();
}
