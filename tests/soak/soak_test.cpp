// Soak and storm runs of the measuring core without a window: MeasurementControl drives real
// probe workers, which post to a message queue that the test's main thread drains into the
// control, as the window's event loop would. Runs only inside the lab's namespace
// (lab/run-in-lab with soak_lab.conf), so every probe stays on this machine.
//
// Options (after the GoogleTest ones):
//   --storm-cycles=N --storm-hosts=N --storm-stop-wait-ms=N
//   --soak-seconds=N --soak-hosts=N --kills=N --rss-margin-mib=N (0: no memory check)
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "echo/echo_service.h"
#include "measurement_control.h"
#include "ping_workers.h"
#include "platform/fd_limit.h"
#include "platform/ipv4_address.h"
#include "platform/window_message.h"
#include "tests/support/gtest_support.h"
#include "tests/support/memory_rows.h"
#include "tests/support/message_queue_sink.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Options {
    int stormCycles = 1000;
    int stormHosts = 500;
    // Stop's wait on the UI thread during the storm; the window waits 2000 ms, which would make
    // 1000 cycles last over half an hour.
    int stormStopWaitMs = 50;
    int soakSeconds = 60;
    int soakHosts = 2000;
    int kills = 3;
    // A memory target, not a condition of the suite: bench/soak runs it with 8.
    int rssMarginMib = 0;
};
Options g_options;

int64_t MsSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

// ---- Process figures -------------------------------------------------------------------------

using support::FdCount;  // includes the one listing them
using support::ThreadCount;
long RssKib() { return support::ResidentKib(); }

// Waits until no more threads run than `baseline` (workers end a while after their quit).
long SettleThreads(long baseline, int timeoutMs) {
    const auto deadline = Clock::now() + milliseconds(timeoutMs);
    long n = ThreadCount();
    while (n > baseline && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(50));
        n = ThreadCount();
    }
    return n;
}

// Threads and descriptors of the process with the echo helper running and nothing measured.
struct Baseline {
    long threads;
    long fds;
};
Baseline StartHelperAndTakeBaseline() {
    auto status = platform::StartEchoService();
    EXPECT_TRUE(status.ok) << platform::DescribeStartFailure(status);
    return Baseline{ThreadCount(), FdCount()};
}

// ---- Hosts -----------------------------------------------------------------------------------

// Hosts are kept as the results carry them: the 32-bit field in network byte order.
// 198.18.third.fourth
uint32_t LabAddress(int third, int fourth) {
    return platform::Ipv4Address::FromOctets(198, 18, static_cast<uint8_t>(third),
                                             static_cast<uint8_t>(fourth))
        .NetworkOrder();
}
int Octet(uint32_t a, int index) {
    return platform::Ipv4Address::FromNetworkOrder(a).Octets()[static_cast<size_t>(index)];
}
std::string Dotted(uint32_t a) { return platform::Ipv4Address::FromNetworkOrder(a).ToString(); }

// Host `index` of a block of /24 networks starting at `firstThird`: 250 hosts per network.
uint32_t BlockHost(int firstThird, int index) {
    return LabAddress(firstThird + index / 250, 1 + index % 250);
}

// Puts every host in one of the three lists in turn, so all three result messages are used.
void FillLists(HostLists& lists, const std::vector<uint32_t>& hosts) {
    lists = HostLists{};
    HostList* targets[] = {&lists.serverA, &lists.telecom, &lists.netcom};
    for (size_t i = 0; i < hosts.size(); ++i) {
        std::string line = Dotted(hosts[i]) + " - 节点" + std::to_string(i);
        auto entry = ParseHostLine(line, TextEncoding::Utf8);
        ASSERT_TRUE(entry.has_value()) << line;
        targets[i % 3]->Append(*entry, TextEncoding::Utf8);
    }
}

// ---- The window stand-in ---------------------------------------------------------------------

// The address at the start of a row label ("198.18.64.1 - ..." without the blanks).
std::string LabelAddress(const std::string& label) {
    return label.substr(0, label.find_first_not_of("0123456789."));
}

class SoakView : public MeasurementView {
public:
    // stopWaitMs < 0: Stop waits as long as it asks (2000 ms), as the window does.
    explicit SoakView(int stopWaitMs) : stopWaitMs_(stopWaitMs) {}
    ListRows& Rows(ListKind list) override { return lists_[static_cast<int>(list)]; }
    const MemoryRows& List(int i) const { return lists_[i]; }
    void SetRunCaption(const std::string& caption) override { caption_ = caption; }
    void EnableUserTypes(bool enable) override { userTypesEnabled_ = enable; }
    void WaitMs(int ms) override {
        std::this_thread::sleep_for(milliseconds(stopWaitMs_ >= 0 ? stopWaitMs_ : ms));
    }
    const std::string& Caption() const { return caption_; }

private:
    int stopWaitMs_;
    MemoryRows lists_[kListCount];
    std::string caption_ = "运行";
    bool userTypesEnabled_ = true;
};

struct Arrival {
    Clock::time_point posted;   // when the worker posted it
    Clock::time_point handled;  // when this thread handed it to the control
    uint32_t message;
    ProbeResult result;
};

// The message queue, noting when each result was posted: the UI thread may take it later.
class StampingSink : public support::MessageQueueSink {
public:
    void Enqueue(platform::WindowMessage message) override {
        if (message.payload) {
            std::lock_guard lock(mutex_);
            posted_[message.payload.Get<ProbeResult>()] = Clock::now();
        }
        MessageQueueSink::Enqueue(std::move(message));
    }
    Clock::time_point TakePostTime(const void* payload) {
        std::lock_guard lock(mutex_);
        auto it = posted_.find(payload);
        if (it == posted_.end()) return Clock::now();
        const Clock::time_point at = it->second;
        posted_.erase(it);
        return at;
    }

private:
    std::mutex mutex_;
    std::unordered_map<const void*, Clock::time_point> posted_;
};

// The measuring core as the window holds it, with this thread as its event loop.
class Rig {
public:
    explicit Rig(int stopWaitMs)
        : window_(platform::RegisterWindow(&sink_)),
          starter_(window_),
          view_(stopWaitMs),
          control_(lists_, starter_, view_) {}
    ~Rig() { platform::UnregisterWindow(window_); }

    HostLists& Lists() { return lists_; }
    MeasurementControl& Control() { return control_; }
    const SoakView& View() const { return view_; }

    // Hands every result posted until `until` to the control; `seen` looks at each first.
    template <class Seen>
    void Pump(Clock::time_point until, Seen&& seen) {
        while (true) {
            const int64_t left = MsSince(Clock::now(), until);
            if (left < 0) return;
            auto message = sink_.Wait(static_cast<uint32_t>(left));
            if (message) Deliver(std::move(*message), seen);
        }
    }
    // Hands over what waits now, as the event loop does between two clicks.
    void DrainWaiting() {
        while (auto message = sink_.TryTake()) Deliver(std::move(*message), [](const Arrival&) {});
    }

private:
    template <class Seen>
    void Deliver(platform::WindowMessage message, Seen&& seen) {
        const ProbeResult* result = message.payload.Get<ProbeResult>();
        if (!result) return;
        const Clock::time_point posted = sink_.TakePostTime(result);
        seen(Arrival{posted, Clock::now(), message.id, *result});
        RouteResult(message, control_);
    }

    StampingSink sink_;
    platform::WindowHandle window_;
    PingWorkerStarter starter_;
    SoakView view_;
    HostLists lists_;
    MeasurementControl control_;
};

void Press(MeasurementControl& control, bool expectRunning) {
    control.OnRunClicked();
    ASSERT_EQ(control.Running(), expectRunning);
}

void CheckNoLeaks(const Baseline& base, const char* what) {
    const long threads = SettleThreads(base.threads, 15000);
    const long fds = FdCount();
    std::printf("soak: %s: threads %ld (baseline %ld), fds %ld (baseline %ld)\n", what, threads,
                base.threads, fds, base.fds);
    EXPECT_EQ(threads, base.threads) << "threads left behind after every worker was stopped";
    EXPECT_EQ(fds, base.fds) << "descriptors left behind";
}

void CheckRssFlat(long earlyKib, long lateKib) {
    if (g_options.rssMarginMib <= 0) return;
    EXPECT_LE(lateKib, earlyKib + g_options.rssMarginMib * 1024L)
        << "resident memory grew from " << earlyKib << " KiB to " << lateKib << " KiB";
}

// ---- Stop/Run storm --------------------------------------------------------------------------

// How long cycle `cycle` measures: mostly a short, varying time, so many probes are in flight
// at Stop; now and then long enough for the second and third pass of every worker.
int StormMeasureMs(int cycle) { return cycle % 100 == 50 ? 2500 : (cycle * 7919) % 151; }

TEST(Soak, StopRunStorm) {
    const int cycles = g_options.stormCycles;
    const int hosts = g_options.stormHosts;
    ASSERT_LE(hosts, 500) << "a storm block holds 500 hosts";
    const Baseline base = StartHelperAndTakeBaseline();
    Rig rig(g_options.stormStopWaitMs);
    MeasurementControl& control = rig.Control();
    std::printf("soak: storm: %d cycles of %d hosts, Stop waits %d ms\n", cycles, hosts,
                g_options.stormStopWaitMs);

    long rssEarly = -1, rssLate = -1, maxThreads = 0;
    int64_t results = 0, stale = 0, tooMany = 0, workersMissing = 0;
    std::string firstFault;
    const auto began = Clock::now();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        // Four blocks in turn: a result that leaks over from the previous measurement names a
        // host of another block.
        std::vector<uint32_t> block;
        std::unordered_set<uint32_t> current;
        std::unordered_set<std::string> currentText;
        for (int i = 0; i < hosts; ++i) {
            block.push_back(BlockHost(64 + 2 * (cycle % 4), i));
            current.insert(block.back());
            currentText.insert(Dotted(block.back()));
        }
        FillLists(rig.Lists(), block);

        const auto started = Clock::now();
        Press(control, true);
        if (control.WorkerCount() != static_cast<size_t>(hosts)) ++workersMissing;
        rig.Pump(started + milliseconds(StormMeasureMs(cycle)), [&](const Arrival& a) {
            ++results;
            if (!current.count(a.result.address)) {
                if (++stale == 1) {
                    firstFault = "cycle " + std::to_string(cycle) + ": result of " +
                                 Dotted(a.result.address) + ", not measured now";
                }
            }
        });
        // Every row's count must fit the time since this Start: one probe at once, then at
        // most one per second.
        const int64_t fits = 1 + MsSince(started) / 1000;
        size_t rows = 0;
        for (int i = 0; i < kListCount; ++i) {
            const MemoryRows& list = rig.View().List(i);
            rows += static_cast<size_t>(list.RowCount());
            for (int r = 0; r < list.RowCount(); ++r) {
                const std::string shown = LabelAddress(list.At(r)[0]);
                if (!currentText.count(shown) && ++stale == 1) {
                    firstFault = "cycle " + std::to_string(cycle) + ": a row for " + shown;
                }
            }
        }
        if (rows != control.Stats().size() && ++tooMany == 1 && firstFault.empty()) {
            firstFault = "cycle " + std::to_string(cycle) + ": " + std::to_string(rows) +
                         " rows for " + std::to_string(control.Stats().size()) + " hosts";
        }
        for (const auto& [address, stats] : control.Stats()) {
            if (stats.probes > fits && ++tooMany == 1 && firstFault.empty()) {
                firstFault = "cycle " + std::to_string(cycle) + ": " + address.ToString() +
                             " has " + std::to_string(stats.probes) + " probes after " +
                             std::to_string(MsSince(started)) + " ms";
            }
        }
        maxThreads = std::max(maxThreads, ThreadCount());
        Press(control, false);
        rig.DrainWaiting();  // dropped: the measurement is stopped

        if (cycle == std::min(100, cycles) || cycle == cycles) {
            SettleThreads(base.threads, 15000);
            (cycle == cycles ? rssLate : rssEarly) = RssKib();
        }
        if (stale + tooMany + workersMissing > 20) break;  // the figures below tell enough
    }
    std::printf(
        "soak: storm: %lld s, %lld results, stale %lld, too many probes %lld, starts short of "
        "workers %lld, threads at most %ld\n",
        static_cast<long long>(MsSince(began) / 1000), static_cast<long long>(results),
        static_cast<long long>(stale), static_cast<long long>(tooMany),
        static_cast<long long>(workersMissing), maxThreads);
    std::printf("soak: storm: RSS after cycle %d: %ld KiB, after cycle %d: %ld KiB\n",
                std::min(100, cycles), rssEarly, cycles, rssLate);
    EXPECT_EQ(stale, 0) << firstFault;
    EXPECT_EQ(tooMany, 0) << firstFault;
    EXPECT_EQ(workersMissing, 0) << "a Start did not get a worker for every host";
    EXPECT_GT(results, 0) << "no probe came back at all";
    CheckNoLeaks(base, "storm");
    if (rssEarly > 0 && rssLate > 0) CheckRssFlat(rssEarly, rssLate);
}

// ---- Many hosts for a long time ----------------------------------------------------------

enum class HostKind { Fast, Slow, EveryFourthLost, Silent };

// What soak_lab.conf says about a host of 198.18.96-103.x.
HostKind KindOf(uint32_t a) {
    const int third = Octet(a, 2), fourth = Octet(a, 3);
    if (third == 101 && fourth >= 200 && fourth <= 207) return HostKind::Silent;
    if (third == 102) return HostKind::Slow;
    if (third == 103) return HostKind::EveryFourthLost;
    return HostKind::Fast;
}
// Longest configured round trip, with jitter.
int MaxDelayMs(HostKind kind) { return kind == HostKind::Slow ? 270 : 30; }

// Running figures of one host; fixed in size, so the test's own memory stays flat too.
struct HostTrack {
    Clock::time_point first{}, last{};
    int results = 0;
    int losses = 0;
    int wrongOutcome = 0;  // a loss where an answer was due, or the other way round
    int64_t worstLateMs = 0;
    int64_t earliestLateMs = 0;
};

// Milliseconds from -100 to 3000, for percentiles without keeping every sample.
class Histogram {
public:
    void Add(int64_t ms) {
        ++count_;
        ++buckets_[static_cast<size_t>(std::clamp<int64_t>(ms + kOffset, 0, kSize - 1))];
    }
    // The value below which `share` of all samples lie.
    int64_t Percentile(double share) const {
        const int64_t want =
            std::min(count_ - 1, static_cast<int64_t>(share * static_cast<double>(count_)));
        int64_t seen = 0;
        for (int64_t i = 0; i < kSize; ++i) {
            seen += buckets_[static_cast<size_t>(i)];
            if (seen > want) return i - kOffset;
        }
        return kSize - kOffset;
    }
    int64_t Count() const { return count_; }
    std::string Summary() const {
        return "p50 " + std::to_string(Percentile(0.5)) + " ms, p99 " +
               std::to_string(Percentile(0.99)) + " ms, p99.9 " +
               std::to_string(Percentile(0.999)) + " ms, max " + std::to_string(Percentile(1.0)) +
               " ms";
    }

private:
    static constexpr int64_t kOffset = 100, kSize = 3101;
    std::array<int64_t, kSize> buckets_{};
    int64_t count_ = 0;
};

TEST(Soak, ManyHostsForLong) {
    const int hostCount = g_options.soakHosts;
    const int seconds = g_options.soakSeconds;
    ASSERT_LE(hostCount, 2000);
    const Baseline base = StartHelperAndTakeBaseline();
    Rig rig(-1);
    MeasurementControl& control = rig.Control();

    // Spread over the whole block, so a smaller run still meets every kind of host.
    std::vector<uint32_t> hosts;
    for (int i = 0; i < hostCount; ++i) hosts.push_back(BlockHost(96, i * 2000 / hostCount));
    FillLists(rig.Lists(), hosts);
    std::unordered_map<uint32_t, HostTrack> track;
    for (uint32_t h : hosts) track[h];
    std::printf("soak: %d hosts for %d s\n", hostCount, seconds);

    Histogram lateness, handling;
    int64_t foreign = 0;
    const auto pressed = Clock::now();
    Press(control, true);
    const auto started = Clock::now();
    std::printf("soak: Run started %d workers in %lld ms\n",
                static_cast<int>(control.WorkerCount()),
                static_cast<long long>(MsSince(pressed, started)));
    ASSERT_EQ(control.WorkerCount(), static_cast<size_t>(hostCount));

    auto seen = [&](const Arrival& a) {
        handling.Add(MsSince(a.posted, a.handled));
        auto it = track.find(a.result.address);
        if (it == track.end()) {
            ++foreign;
            return;
        }
        HostTrack& t = it->second;
        const HostKind kind = KindOf(a.result.address);
        const bool lost = a.result.roundTripTime < 0;
        ++t.results;
        t.losses += lost;
        const bool lossDue =
            kind == HostKind::Silent || (kind == HostKind::EveryFourthLost && t.results % 4 == 0);
        if (lost != lossDue) ++t.wrongOutcome;
        if (t.results == 1) {
            t.first = a.posted;
        } else {
            // A pass is the echo (its time-out when lost) and 1000 ms of sleep.
            const int64_t echoMs = lost ? 5000 : a.result.roundTripTime;
            const int64_t late = MsSince(t.last, a.posted) - 1000 - echoMs;
            lateness.Add(late);
            t.worstLateMs = std::max(t.worstLateMs, late);
            t.earliestLateMs = std::min(t.earliestLateMs, late);
        }
        t.last = a.posted;
    };

    // Memory is compared between a point after the start-up and the end.
    const int64_t totalMs = int64_t{seconds} * 1000;
    const auto earlyAt = started + milliseconds(std::max<int64_t>(totalMs / 6, 10000));
    const auto endAt = started + milliseconds(totalMs);
    long rssEarly = -1;
    if (earlyAt < endAt) {
        rig.Pump(earlyAt, seen);
        rssEarly = RssKib();
    }
    const long threadsMeasuring = ThreadCount();
    rig.Pump(endAt, seen);
    const long rssLate = RssKib();
    const auto ended = Clock::now();
    Press(control, false);
    rig.DrainWaiting();

    int64_t totalResults = 0, wrong = 0, losses = 0, offCadence = 0;
    std::string firstFault;
    for (uint32_t h : hosts) {
        const HostTrack& t = track[h];
        const HostKind kind = KindOf(h);
        totalResults += t.results;
        wrong += t.wrongOutcome;
        losses += t.losses;
        auto fault = [&](const std::string& what) {
            ++offCadence;
            if (firstFault.empty()) firstFault = Dotted(h) + ": " + what;
        };
        // On cadence: the first result within the first pass, every further one within a
        // second of its pass (never early: that would be a second worker or a result counted
        // twice), and still reporting at the end.
        const int64_t firstEchoMs = kind == HostKind::Silent ? 5000 : MaxDelayMs(kind);
        const int64_t longestEchoMs =
            kind == HostKind::Fast || kind == HostKind::Slow ? MaxDelayMs(kind) : 5000;
        if (t.results == 0) {
            fault("no result at all");
            continue;
        }
        if (MsSince(started, t.first) > 500 + firstEchoMs + 1000) {
            fault("first result after " + std::to_string(MsSince(started, t.first)) + " ms");
        } else if (MsSince(t.last, ended) > 1000 + longestEchoMs + 1000) {
            fault("no result in the last " + std::to_string(MsSince(t.last, ended)) + " ms");
        } else if (t.worstLateMs > 1000) {
            fault("a pass " + std::to_string(t.worstLateMs) + " ms late");
        } else if (t.earliestLateMs < -500) {
            fault("a pass " + std::to_string(-t.earliestLateMs) + " ms early");
        }
    }
    std::printf(
        "soak: %lld results (%.0f/s), %lld lost as configured, %lld wrong outcomes, %lld foreign\n",
        static_cast<long long>(totalResults),
        static_cast<double>(totalResults) * 1000.0 / static_cast<double>(MsSince(started, ended)),
        static_cast<long long>(losses), static_cast<long long>(wrong),
        static_cast<long long>(foreign));
    std::printf("soak: pass lateness (%lld passes): %s\n", static_cast<long long>(lateness.Count()),
                lateness.Summary().c_str());
    std::printf("soak: post to handling on this thread: %s\n", handling.Summary().c_str());
    std::printf("soak: threads while measuring %ld; RSS early %ld KiB, at the end %ld KiB\n",
                threadsMeasuring, rssEarly, rssLate);

    EXPECT_EQ(wrong, 0) << "results lost that were answered, or answered that should be lost";
    EXPECT_EQ(offCadence, 0) << "hosts off their cadence; " << firstFault;
    EXPECT_EQ(foreign, 0) << "results for hosts that are not measured";
    // Every host has its row.
    int rows = 0;
    for (int i = 0; i < kListCount; ++i) rows += rig.View().List(i).RowCount();
    EXPECT_EQ(rows, hostCount);
    CheckNoLeaks(base, "many hosts");
    if (rssEarly > 0) CheckRssFlat(rssEarly, rssLate);
}

// ---- Helper killed in the middle -----------------------------------------------------------

TEST(Soak, HelperKilledWhileMeasuring) {
    constexpr int kHosts = 300;
    constexpr int64_t kBetweenKillsMs = 4000;
    constexpr int64_t kMaxRoundTripMs = 400;  // 300 ms, jitter 100 (soak_lab.conf)
    const int kills = g_options.kills;
    const Baseline base = StartHelperAndTakeBaseline();
    Rig rig(-1);
    MeasurementControl& control = rig.Control();
    std::vector<uint32_t> hosts;
    for (int i = 0; i < kHosts; ++i) hosts.push_back(BlockHost(112, i));
    FillLists(rig.Lists(), hosts);

    std::vector<Arrival> arrivals;
    auto keep = [&](const Arrival& a) { arrivals.push_back(a); };
    Press(control, true);
    const auto started = Clock::now();
    std::vector<Clock::time_point> killedAt;
    std::vector<int> pids;
    for (int k = 0; k < kills; ++k) {
        rig.Pump(started + milliseconds(kBetweenKillsMs * (k + 1)), keep);
        const int pid = platform::EchoHelperProcessId();
        ASSERT_GT(pid, 0) << "no helper runs before kill " << k + 1;
        pids.push_back(pid);
        killedAt.push_back(Clock::now());
        ASSERT_TRUE(support::SignalProcess(pid, SIGKILL));
    }
    rig.Pump(Clock::now() + milliseconds(kBetweenKillsMs), keep);
    const int lastPid = platform::EchoHelperProcessId();
    const auto ended = Clock::now();
    Press(control, false);
    rig.DrainWaiting();

    // A new helper after every kill.
    EXPECT_GT(lastPid, 0) << "no helper runs after the last kill";
    pids.push_back(lastPid);
    for (size_t i = 1; i < pids.size(); ++i) EXPECT_NE(pids[i], pids[i - 1]);

    // The probes in flight at a kill failed with our own service, not with their hosts: they
    // post nothing, and no host of this network loses anything.
    int losses = 0;
    for (const Arrival& a : arrivals) losses += a.result.roundTripTime < 0;
    for (size_t k = 0; k < killedAt.size(); ++k) {
        std::printf("soak: kill %zu (helper %d)\n", k + 1, pids[k]);
    }
    EXPECT_EQ(losses, 0) << "the helper's kills were counted as the hosts' losses";

    // No worker got stuck: every host kept its pace through the kills (a probe cut off by a kill
    // costs its host one pass), and answered after the last.
    std::unordered_map<uint32_t, std::vector<Clock::time_point>> perHost;
    std::unordered_map<uint32_t, bool> answeredAfterLastKill;
    for (const Arrival& a : arrivals) {
        perHost[a.result.address].push_back(a.posted);
        if (a.result.roundTripTime >= 0 && a.posted > killedAt.back()) {
            answeredAfterLastKill[a.result.address] = true;
        }
    }
    int stuck = 0, silentAfter = 0;
    for (uint32_t h : hosts) {
        auto& times = perHost[h];
        times.insert(times.begin(), started);
        times.push_back(ended);
        for (size_t i = 1; i < times.size(); ++i) {
            if (MsSince(times[i - 1], times[i]) > 2 * (1000 + kMaxRoundTripMs) + 500 + 1000) {
                ++stuck;
                break;
            }
        }
        silentAfter += !answeredAfterLastKill[h];
    }
    EXPECT_EQ(stuck, 0) << "hosts whose results stalled";
    EXPECT_EQ(silentAfter, 0) << "hosts without an answer after the last kill";
    std::printf(
        "soak: helper kills: %zu results, %d hosts stalled, %d silent after the last kill\n",
        arrivals.size(), stuck, silentAfter);
    CheckNoLeaks(base, "helper kills");
}

// Options of the form --name=value; unknown ones are an error.
bool ParseOptions(int argc, char** argv) {
    struct Flag {
        const char* name;
        int* value;
    } flags[] = {
        {"--storm-cycles=", &g_options.stormCycles},
        {"--storm-hosts=", &g_options.stormHosts},
        {"--storm-stop-wait-ms=", &g_options.stormStopWaitMs},
        {"--soak-seconds=", &g_options.soakSeconds},
        {"--soak-hosts=", &g_options.soakHosts},
        {"--kills=", &g_options.kills},
        {"--rss-margin-mib=", &g_options.rssMarginMib},
    };
    for (int i = 1; i < argc; ++i) {
        bool known = false;
        for (const Flag& f : flags) {
            const size_t n = std::strlen(f.name);
            if (std::strncmp(argv[i], f.name, n) == 0) {
                *f.value = std::atoi(argv[i] + n);
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "soak_test: unknown option %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!ParseOptions(argc, argv)) return 2;
    // The hosts are the lab's; outside its namespace their probes would leave the machine.
    if (int code = support::RequireLab("soak_test")) return code;
    // As the program does: every worker holds descriptors while its echo is in flight.
    platform::RaiseOpenFileLimit();
    return RUN_ALL_TESTS();
}
