// The probe worker against real ICMP: the lab's hosts (probe_lab.conf) and loopback. Runs only
// inside the namespace that lab/run-in-lab builds, so no probe can leave the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "echo/echo_service.h"
#include "ping_thread.h"
#include "platform/thread.h"
#include "platform/window_message.h"
#include "tests/support/gtest_support.h"
#include "tests/support/process.h"
#include "tests/support/scoped.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

uint32_t Addr(const char* dotted) { return inet_addr(dotted); }

int64_t MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

struct Arrival {
    Clock::time_point at;
    MessageId id;
    uint32_t wparam;
    ProbeResult result;
};

// A window without a window: results wait in a queue, stamped with the time of their post.
class TestWindow : public MessageSink {
public:
    TestWindow() : handle_(RegisterWindow(this)) {}
    ~TestWindow() override { Close(); }
    WindowHandle Handle() const { return handle_; }
    void Close() {
        if (handle_ != kNoWindow) UnregisterWindow(handle_);
        handle_ = kNoWindow;
    }
    void Enqueue(WindowMessage message) override {
        const auto* result = message.payload.Get<ProbeResult>();
        EXPECT_NE(result, nullptr);
        if (!result) return;
        std::lock_guard lock(mutex_);
        arrivals_.push_back(Arrival{Clock::now(), message.id, message.wparam, *result});
        arrived_.notify_one();
    }
    std::optional<Arrival> Next(int64_t timeoutMs) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(timeoutMs, 0)),
                               [&] { return !arrivals_.empty(); })) {
            return std::nullopt;
        }
        Arrival a = arrivals_.front();
        arrivals_.pop_front();
        return a;
    }
    std::vector<Arrival> CollectFor(int64_t ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::lock_guard lock(mutex_);
        std::vector<Arrival> all(arrivals_.begin(), arrivals_.end());
        arrivals_.clear();
        return all;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Arrival> arrivals_;
    WindowHandle handle_;
};

// A started worker as its creator sees it: the object until quit is posted, the handle after.
struct Worker {
    CPingThread* thread = nullptr;
    ThreadHandle handle;

    void Quit() {
        ASSERT_TRUE(PostThreadMessage(handle.Id(), WM_QUIT));
        thread = nullptr;  // the worker may delete itself from now on
    }
    // True when the worker's thread has ended with the quit exit code within timeoutMs.
    bool Ended(uint32_t timeoutMs) {
        int code = 0;
        return handle.Wait(timeoutMs) && handle.ExitCode(&code) &&
               code == CPingThread::kQuitExitCode;
    }
};

Worker StartWorker(const std::string& target, WindowHandle window, ResultMessage message,
                   bool start = true) {
    Worker w;
    w.thread = CPingThread::Create(&w.handle);
    EXPECT_NE(w.thread, nullptr);
    if (!w.thread) return w;
    EXPECT_TRUE(w.thread->SetTarget(target));
    w.thread->SetDestination(window, message);
    if (start) w.thread->Start();
    return w;
}

constexpr int kRttNone = -1;

struct ReportCase {
    const char* name;
    const char* target;
    const char* answerFrom;  // nullptr: no result expected at all
    int rttMin, rttMax;
    uint32_t ttl;
    size_t minResults;
    bool needsZeroRtt;  // at least one 0 ms answer
    // A router's error: who reports it, its type and code. After how long a lost probe is
    // known (-1: at the 5000 ms time-out).
    const char* router = nullptr;
    uint8_t type = 0, code = 0;
    int reportMs = -1;
};

// Every worker runs at once for this long: a silent host gets two reports.
constexpr int64_t kReportRunMs = 12500;

// Round trips may run late on a loaded machine; address and TTL tell whose answer it was.
const ReportCase kReportCases[] = {
    {"Answering", "198.18.0.1", "198.18.0.1", 200, 450, 57, 8, false},
    {"ZeroDelay", "198.18.0.6", "198.18.0.6", 0, 250, 128, 8, false},
    {"Loopback", "127.0.0.1", "127.0.0.1", 0, 250, 64, 8, true},
    {"ByName", "localhost", "127.0.0.1", 0, 250, 64, 8, false},
    // A router's error is a loss of the probed host that names the router.
    {"Unreachable", "198.18.0.3", "198.18.0.3", kRttNone, kRttNone, 0, 8, false, "198.19.0.3", 3, 1,
     20},
    {"TimeExceeded", "198.18.0.7", "198.18.0.7", kRttNone, kRttNone, 0, 8, false, "198.19.0.7", 11,
     0, 20},
    {"Silent", "198.18.0.2", "198.18.0.2", kRttNone, kRttNone, 0, 2, false},
    // No route inside the lab's namespace: the helper's send fails at once ("failed"), which
    // is the host's loss, not a fault of the echo service. Nothing can leave the namespace.
    {"NoRoute", "192.0.2.1", "192.0.2.1", kRttNone, kRttNone, 0, 8, false, nullptr, 0, 0, 0},
    {"Unresolvable", "no-such-host.invalid", nullptr, 0, 0, 0, 0, false},
};

TEST(ProbeWorkerLab, ReportsEveryHostAtItsCadence) {
    TestWindow window;
    constexpr MessageId kFirstMessage = 2000;
    const size_t n = std::size(kReportCases);
    std::vector<Worker> workers;
    for (size_t i = 0; i < n; ++i) {
        workers.push_back(StartWorker(kReportCases[i].target, window.Handle(),
                                      ResultMessage{kFirstMessage + static_cast<MessageId>(i)}));
    }
    const auto started = Clock::now();
    const std::vector<Arrival> all = window.CollectFor(kReportRunMs);
    for (auto& w : workers) w.Quit();
    for (auto& w : workers) EXPECT_TRUE(w.Ended(6000));

    for (size_t i = 0; i < n; ++i) {
        const ReportCase& c = kReportCases[i];
        SCOPED_TRACE(c.name);
        std::vector<Arrival> mine;
        for (const auto& a : all) {
            if (a.id == kFirstMessage + i) mine.push_back(a);
        }
        if (!c.answerFrom) {
            EXPECT_TRUE(mine.empty())
                << mine.size() << " results for a target that does not resolve";
            continue;
        }
        EXPECT_GE(mine.size(), c.minResults);
        bool zeroSeen = false;
        for (size_t k = 0; k < mine.size(); ++k) {
            const Arrival& a = mine[k];
            SCOPED_TRACE("result " + std::to_string(k));
            EXPECT_EQ(a.result.address, Addr(c.answerFrom));
            EXPECT_EQ(a.wparam, a.result.address);
            EXPECT_GE(a.result.roundTripTime, c.rttMin);
            EXPECT_LE(a.result.roundTripTime, c.rttMax);
            EXPECT_EQ(a.result.ttl, c.ttl);
            const RouterReport router =
                c.router ? RouterReport{Addr(c.router), c.type, c.code} : RouterReport{};
            EXPECT_EQ(a.result.router, router);
            zeroSeen |= a.result.roundTripTime == 0;
            // One pass is the echo (the time-out when nothing answers) and 1000 ms of sleep.
            const int64_t echoMs = a.result.roundTripTime >= 0 ? a.result.roundTripTime
                                   : c.reportMs >= 0           ? c.reportMs
                                                               : 5000;
            if (k == 0) {
                // The first probe goes out within one idle poll of the start.
                EXPECT_LE(MsBetween(started, a.at), echoMs + 500 + 400);
            } else {
                const int64_t late = MsBetween(mine[k - 1].at, a.at) - 1000 - echoMs;
                EXPECT_GE(late, -2);
                EXPECT_LE(late, 400);
            }
        }
        if (c.needsZeroRtt) {
            EXPECT_TRUE(zeroSeen) << "no 0 ms answer came through as an answer";
        }
    }
}

// Waits for the worker's next result on `window`; fails the test when none comes in time.
Arrival NextResult(TestWindow& window, int64_t timeoutMs) {
    auto a = window.Next(timeoutMs);
    EXPECT_TRUE(a.has_value()) << "no result within " << timeoutMs << " ms";
    return a.value_or(Arrival{});
}

constexpr const char* kSlowHost = "198.18.0.4";  // answers after 1500 ms
constexpr int64_t kSlowMs = 1500;

TEST(ProbeWorkerLab, PauseDuringAProbeStillDeliversThatProbe) {
    TestWindow window;
    Worker w = StartWorker(kSlowHost, window.Handle(), WM_PROBE_TEST);
    const Arrival first = NextResult(window, 500 + kSlowMs + 1000);
    // The next probe is in flight from first + 1000 to first + 2500.
    std::this_thread::sleep_until(first.at + std::chrono::milliseconds(1000 + kSlowMs / 2));
    w.thread->Pause();
    const auto paused = Clock::now();
    const Arrival second = NextResult(window, kSlowMs + 1000);
    EXPECT_GT(second.at, paused);
    EXPECT_GE(second.result.roundTripTime, kSlowMs);
    EXPECT_FALSE(window.Next(2500).has_value()) << "a paused worker went on probing";
    w.Quit();
    EXPECT_TRUE(w.Ended(1000));
}

TEST(ProbeWorkerLab, RetargetingAPausedWorkerAppliesFromTheNextProbe) {
    TestWindow before, after;
    Worker w = StartWorker("198.18.0.1", before.Handle(), WM_PROBE_TEST);
    NextResult(before, 2000);
    w.thread->Pause();
    // Let a probe in flight land; a paused worker posts nothing after it.
    while (before.Next(1500)) {
    }
    EXPECT_TRUE(w.thread->SetTarget("198.18.0.5"));
    w.thread->SetDestination(after.Handle(), WM_PROBE_SERVER);
    EXPECT_EQ(w.thread->TargetText(), "198.18.0.5");
    w.thread->Start();
    for (int k = 0; k < 2; ++k) {
        const Arrival a = NextResult(after, 2000);
        EXPECT_EQ(a.id, WM_PROBE_SERVER);
        EXPECT_EQ(a.result.address, Addr("198.18.0.5"));
        EXPECT_EQ(a.result.ttl, 33u);
    }
    EXPECT_FALSE(before.Next(0).has_value());
    w.Quit();
    EXPECT_TRUE(w.Ended(2000));
}

TEST(ProbeWorkerLab, QuitEndsAnIdleWorkerWithinAnIdlePoll) {
    TestWindow window;
    Worker w = StartWorker("198.18.0.1", window.Handle(), WM_PROBE_TEST, /*start=*/false);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // well into its idle polling
    const auto posted = Clock::now();
    w.Quit();
    EXPECT_TRUE(w.Ended(600));
    EXPECT_LE(MsBetween(posted, Clock::now()), 600);
    EXPECT_FALSE(window.Next(0).has_value());
}

TEST(ProbeWorkerLab, QuitPostedAtOnceAfterStartIsHonoured) {
    Worker bare;
    bare.thread = CPingThread::Create(&bare.handle);
    ASSERT_NE(bare.thread, nullptr);
    bare.Quit();

    TestWindow window;
    Worker started = StartWorker("198.18.0.1", window.Handle(), WM_PROBE_TEST);
    started.Quit();

    EXPECT_TRUE(bare.Ended(1000));
    EXPECT_TRUE(started.Ended(1000));
    EXPECT_FALSE(window.Next(1500).has_value()) << "a worker told to quit posted a result";
}

TEST(ProbeWorkerLab, NoResultIsPostedAfterQuit) {
    struct When {
        const char* name;
        int64_t quitAfterResultMs;  // from a result's arrival
        uint32_t endsWithinMs;
    };
    // During the next probe (in flight from +1000 to +2500) and during the sleep before it.
    const When cases[] = {{"DuringProbe", 1000 + kSlowMs / 2, kSlowMs / 2 + 600},
                          {"DuringSleep", 400, 300}};
    for (const When& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow window;
        Worker w = StartWorker(kSlowHost, window.Handle(), WM_PROBE_TEST);
        const Arrival first = NextResult(window, 500 + kSlowMs + 1000);
        std::this_thread::sleep_until(first.at + std::chrono::milliseconds(c.quitAfterResultMs));
        w.Quit();
        EXPECT_TRUE(w.Ended(c.endsWithinMs));
        EXPECT_FALSE(window.Next(300).has_value()) << "a result came after the quit";
    }
}

TEST(ProbeWorkerLab, AWindowThatIsGoneCostsTheResultButNotTheWorker) {
    TestWindow gone, live;
    gone.Close();
    Worker w = StartWorker("198.18.0.5", gone.Handle(), WM_PROBE_TEST);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // two refused posts
    w.thread->Pause();
    w.thread->SetDestination(live.Handle(), WM_PROBE_TEST);
    w.thread->Start();
    EXPECT_EQ(NextResult(live, 2000).result.address, Addr("198.18.0.5"));
    w.Quit();
    EXPECT_TRUE(w.Ended(2000));
}

TEST(ProbeWorkerLab, TargetsThatDoNotFitAreRefusedAndTheOldOneKept) {
    Worker w = StartWorker("198.18.0.5", kNoWindow, WM_PROBE_TEST, /*start=*/false);
    struct Case {
        std::string text;
        bool fits;
    };
    const Case cases[] = {
        {std::string(99, 'a'), true},
        {std::string(100, 'b'), false},
        {std::string(4000, 'c'), false},
        {std::string("198.18.0.1\0x", 12), false},
        {"198.18.0.6", true},
    };
    std::string expected = "198.18.0.5";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(w.thread->SetTarget(c.text), c.fits);
        if (c.fits) expected = c.text;
        EXPECT_EQ(w.thread->TargetText(), expected);
    }
    w.Quit();
    EXPECT_TRUE(w.Ended(1000));
}

// Our echo service failing is not the host's loss: while no helper can be started the worker
// posts nothing, keeps trying every pass, and goes on when one starts again.
TEST(ProbeWorkerLab, AnEchoServiceThatCannotStartPostsNothingAndProbingResumes) {
    TestWindow window;
    Worker w = StartWorker("198.18.0.1", window.Handle(), WM_PROBE_SERVER);
    EXPECT_GE(NextResult(window, 2000).result.roundTripTime, 0);

    const std::string builtHelper = EchoHelperPath();
    // Put back also when a check below fails, so the next test has its helper.
    struct Restore {
        std::string path;
        ~Restore() { SetEchoHelperPath(path); }
    } restore{builtHelper};
    const int helper = EchoHelperProcessId();
    SetEchoHelperPath("/nonexistent/echohelper");
    // In flight, or before the next probe.
    ASSERT_TRUE(support::SignalProcess(helper, SIGKILL)) << "no helper ran";
    const std::vector<Arrival> during = window.CollectFor(3500);
    for (const Arrival& a : during) {
        EXPECT_GE(a.result.roundTripTime, 0) << "a failure of the echo service posted as a loss";
    }
    EXPECT_LE(during.size(), 1u) << "probes went on without a helper";
    EXPECT_EQ(EchoHelperProcessId(), -1);

    SetEchoHelperPath(builtHelper);
    const Arrival back = NextResult(window, 1000 + 1000 + 500);
    EXPECT_GE(back.result.roundTripTime, 200);
    EXPECT_EQ(back.result.address, Addr("198.18.0.1"));
    w.Quit();
    EXPECT_TRUE(w.Ended(2000));
}

// The test network's hosts 198.18.16.0 and up answer after 20 +- 10 ms.
uint32_t ManyHost(int i) { return htonl(0xC6121000u + static_cast<uint32_t>(i)); }

TEST(ProbeWorkerLab, AThousandWorkersAllAnswerOnCadence) {
    constexpr int kWorkers = 1000;
    constexpr int64_t kRunMs = 6000;
    TestWindow window;
    std::vector<Worker> workers;
    for (int i = 0; i < kWorkers; ++i) {
        in_addr in{ManyHost(i)};
        workers.push_back(StartWorker(inet_ntoa(in), window.Handle(), WM_PROBE_TELECOM));
    }
    const std::vector<Arrival> all = window.CollectFor(kRunMs);
    for (auto& w : workers) w.Quit();
    int ended = 0;
    for (auto& w : workers) ended += w.Ended(10000);
    EXPECT_EQ(ended, kWorkers);

    std::vector<std::vector<Clock::time_point>> byHost(kWorkers);
    for (const Arrival& a : all) {
        const int i = static_cast<int>(ntohl(a.result.address) - 0xC6121000u);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, kWorkers);
        ASSERT_EQ(a.wparam, a.result.address);
        ASSERT_GE(a.result.roundTripTime, 0) << "host " << i << " lost a probe";
        byHost[i].push_back(a.at);
    }
    int shortOfResults = 0, offCadence = 0;
    std::string someGaps;
    for (const auto& times : byHost) {
        // A pass is 1000 ms plus 10 to 30 ms of round trip: five in the run at the least.
        if (times.size() < 5) ++shortOfResults;
        for (size_t k = 1; k < times.size(); ++k) {
            const int64_t gap = MsBetween(times[k - 1], times[k]);
            if (gap < 1000 || gap > 1000 + 30 + 500) {
                ++offCadence;
                if (offCadence <= 10) someGaps += " " + std::to_string(gap);
            }
        }
    }
    EXPECT_EQ(shortOfResults, 0);
    EXPECT_EQ(offCadence, 0) << "of " << all.size() << " results; gaps in ms:" << someGaps;
}

}  // namespace

int main(int argc, char** argv) {
    return support::RunLabTests(argc, argv, "probe worker lab test", [] {
        const EchoServiceStatus status = StartEchoService();
        if (status.ok) return 0;
        std::fprintf(stderr, "echo service did not start: %s\n",
                     DescribeStartFailure(status).c_str());
        return 1;
    });
}
