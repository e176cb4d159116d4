// Route traces against the lab's router chains (tests/lab/route.conf), in whichever socket mode
// the lab was started: run through lab/run-in-lab, which sets LAB_MODE. In the raw lab the
// helper runs as root (and, where setcap works, as nobody with the file capability); in the
// datagram lab as nobody, admitted by ping_group_range.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "echo/echo_service.h"
#include "echo/echo_wire.h"
#include "measure/route_trace.h"
#include "probe/route_prober.h"
#include "tests/support/ci.h"
#include "tests/support/gtest_support.h"
#include "tests/support/helper_pipe.h"
#include "tests/support/message_queue_sink.h"
#include "tests/support/nobody_helper.h"
#include "tests/support/process.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;
using support::HelperPipe;

std::string LabMode() { return std::getenv("LAB_MODE") ? std::getenv("LAB_MODE") : ""; }

// The helper as user nobody runs it.
class NobodyHelper : public support::NobodyHelper {
public:
    NobodyHelper() : support::NobodyHelper(ECHO_HELPER) {}
    bool GiveCapability() const { return support::NobodyHelper::GiveCapability().empty(); }
};

// tcpdump on the lab's TUN device, writing what it sees to a file until stopped.
class Capture {
public:
    explicit Capture(const std::string& filter) {
        char templ[] = "/tmp/route-capture-XXXXXX";
        if (!mkdtemp(templ)) return;
        dir_ = templ;
        file_ = dir_ + "/wire.pcap";
        log_ = dir_ + "/tcpdump.log";
        // A short snapshot (the IP header is all we read) and a larger buffer: with the default
        // snapshot length each packet takes a 256 KiB frame of the 2 MiB ring, so eight packets
        // fill it whenever tcpdump is off the CPU, and the rest are dropped by the kernel.
        std::string command =
            "exec tcpdump -i lab0 -n -s 96 -B 8192 -U --immediate-mode -Z root -w " + file_ + " '" +
            filter + "' 2>" + log_;
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ)) {
            pid_ = -1;
            return;
        }
        // It says so on its error output once it captures.
        for (auto deadline = Clock::now() + std::chrono::seconds(20); Clock::now() < deadline;) {
            std::ifstream in(log_);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text.find("listening on") != std::string::npos) {
                listening_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Capture() {
        Stop();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    bool Listening() const { return listening_; }
    // What tcpdump said: after Stop, its counts of packets captured, seen and dropped.
    std::string Log() const {
        std::ifstream in(log_);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    void Stop() {
        if (pid_ <= 0) return;
        if (support::SignalProcess(pid_, SIGINT)) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The TTL of every captured packet, in order, once `count` have been written (or after
    // a generous wait), when the capture ends.
    std::vector<int> Ttls(size_t count) {
        for (auto deadline = Clock::now() + std::chrono::seconds(20);
             Read().size() < count && Clock::now() < deadline;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Stop();
        return Read();
    }

private:
    std::vector<int> Read() const {
        std::vector<int> ttls;
        std::string command = "tcpdump -n -v -r " + file_ + " 2>/dev/null";
        FILE* out = popen(command.c_str(), "r");
        if (!out) return ttls;
        // The first line of each packet: "<time> IP (tos 0x0, ttl 3, id ...".
        char line[1024];
        while (std::fgets(line, sizeof line, out)) {
            const std::string text = line;
            const size_t ip = text.find(" IP (tos ");
            const size_t ttl = text.find(", ttl ");
            if (ip == std::string::npos || ttl == std::string::npos || ttl < ip) continue;
            ttls.push_back(std::atoi(text.c_str() + ttl + 6));
        }
        pclose(out);
        return ttls;
    }

    pid_t pid_ = -1;
    bool listening_ = false;
    std::string dir_, file_, log_;
};

// The helpers this lab runs: as root in the raw lab (and as nobody with the file capability,
// which gets the unprivileged buffer limit and so several sockets); as nobody in the datagram
// lab.
std::vector<std::pair<std::string, std::string>> Helpers(const NobodyHelper& nobody) {
    if (LabMode() == "dgram") return {{"nobody", nobody.Path()}};
    std::vector<std::pair<std::string, std::string>> helpers = {{"root", ECHO_HELPER}};
    if (nobody.GiveCapability()) helpers.push_back({"nobody with cap_net_raw", nobody.Path()});
    return helpers;
}

// ---------------------------------------------------------------------------------------------

TEST(RouteWire, TheTtlsOnTheWireAreExactlyTheOnesRequestedOnEverySocket) {
    // 198.18.8.5 is behind six routers that answer at once: TTLs 1 to 6 expire at them, 7 and
    // up reach the host. Probes without a TTL go out with the system's default, 64, also
    // right after one with a TTL on the same socket.
    NobodyHelper nobody;
    for (const auto& [who, path] : Helpers(nobody)) {
        HelperPipe helper(path);
        auto greeting = echo_wire::ParseGreeting(helper.ReadLine());
        ASSERT_TRUE(greeting && greeting->ready) << who;
        std::printf("%s: %u socket(s)\n", who.c_str(), greeting->sockets);
        Capture capture("icmp[icmptype] == icmp-echo and dst host 198.18.8.5");
        ASSERT_TRUE(capture.Listening()) << "tcpdump did not start";
        // Sent one at a time, so the wire's order is the requests' order; the helper takes its
        // sockets in turn, and four rounds over all of them give each some of every kind.
        const size_t count = std::max<size_t>(24, 4 * greeting->sockets);
        std::vector<int> expected;
        for (size_t i = 0; i < count; ++i) {
            const int ttl = i % 4 == 3 ? 0 : static_cast<int>((i * 7) % 9) + 1;
            const std::string token = "t" + std::to_string(i);
            helper.Send("echo " + token + " 198.18.8.5 2000 fill:32:aa" +
                        (ttl ? " ttl=" + std::to_string(ttl) : "") + "\n");
            const std::string answer = helper.ReadLine();
            if (ttl >= 1 && ttl <= 6) {
                EXPECT_EQ(answer.rfind(
                              "error " + token + " 198.19.12." + std::to_string(ttl) + " 11 0 ", 0),
                          0u)
                    << who << ": " << answer;
            } else {
                EXPECT_EQ(answer.rfind("reply " + token + " 198.18.8.5 ", 0), 0u)
                    << who << ": " << answer;
            }
            expected.push_back(ttl ? ttl : 64);
        }
        EXPECT_EQ(capture.Ttls(expected.size()), expected) << who << "; tcpdump: " << capture.Log();
    }
}

TEST(RouteWire, TtlProbesAreHeldToTheHelpersLimits) {
    NobodyHelper nobody;
    const auto helpers = Helpers(nobody);
    HelperPipe helper(helpers.back().second);
    ASSERT_EQ(helper.ReadLine().substr(0, 6), "ready ");
    helper.Send("echo a 198.18.8.5 1000 fill:32:aa ttl=65\n");
    EXPECT_EQ(helper.ReadLine(), "invalid a ttl must be 1 to 64");
    helper.Send("echo b 198.18.8.5 1000 fill:32:aa ttl=0\n");
    EXPECT_EQ(helper.ReadLine(), "invalid b ttl must be 1 to 64");
    helper.Send("echo c 198.18.8.5 1000 fill:32:aa ttl=5 tos=16\n");
    EXPECT_EQ(helper.ReadLine().rfind("invalid c ", 0), 0u);
    // TTL probes count as probes in flight: 8192 of them to a silent host (TTL 3 passes its
    // two routers), then one more is refused at once.
    constexpr size_t kLimit = echo_wire::kMaxInFlight;
    std::string lines;
    for (size_t i = 0; i < kLimit; ++i) {
        lines += "echo s" + std::to_string(i) + " 198.18.8.4 1500 fill:32:aa ttl=3\n";
    }
    helper.Send(lines + "echo over 198.18.8.4 1500 fill:32:aa ttl=3\n");
    EXPECT_EQ(helper.ReadLine(), "invalid over too many probes in flight (at most 8192)");
    size_t noreplies = 0;
    for (size_t i = 0; i < kLimit; ++i) {
        noreplies += helper.ReadLine(8000).rfind("noreply ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(noreplies, kLimit);
}

// ---------------------------------------------------------------------------------------------

// A route prober whose results are gathered into a trace, as the route window does.
struct Traced {
    explicit Traced(const char* host) : address(*Ipv4Address::Parse(host)) {
        window = RegisterWindow(&sink);
        prober = std::make_unique<RouteProber>(address, window);
    }
    ~Traced() {
        prober.reset();
        UnregisterWindow(window);
    }
    void Take() {
        while (auto message = sink.TryTake()) {
            const HopResult* hop = message->payload.Get<HopResult>();
            if (message->id == WM_ROUTE_HOP && hop) trace.Record(*hop);
        }
    }
    // Every line shown has at least `probes` outcomes.
    bool Enough(uint32_t probes) const {
        for (int ttl = 1; ttl <= trace.ShownHops(); ++ttl) {
            if (trace.Hop(ttl).sent < probes) return false;
        }
        return true;
    }

    Ipv4Address address;
    support::MessageQueueSink sink;
    WindowHandle window = kNoWindow;
    std::unique_ptr<RouteProber> prober;
    RouteTrace trace;
};

TEST(Route, FourTracesAtOnceFindTheHopsSilenceAndWhereLossBegins) {
    NobodyHelper nobody;
    StopEchoService();
    SetEchoHelperPath(Helpers(nobody).front().second);
    ASSERT_TRUE(StartEchoService().ok);
    Traced inOrder("198.18.8.1"), lossFrom3("198.18.8.2"), lossAt2("198.18.8.3"),
        silentHost("198.18.8.4");
    Traced* all[] = {&inOrder, &lossFrom3, &lossAt2, &silentHost};
    // Twelve probes a hop: a hop that loses half its probes shows no loss with odds of 1 in
    // 4096.
    constexpr uint32_t kProbes = 12;
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    auto done = [&] {
        for (Traced* t : all) {
            if (!t->Enough(kProbes)) return false;
        }
        return inOrder.trace.DestinationHop() && lossFrom3.trace.DestinationHop() &&
               lossAt2.trace.DestinationHop();
    };
    while (!done() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (Traced* t : all) t->Take();
    }
    ASSERT_TRUE(done()) << "not enough probes in 90 s";
    for (Traced* t : all) t->prober.reset();

    {  // The hops in order, the silent one as a hop that never answers.
        const RouteTrace& r = inOrder.trace;
        ASSERT_EQ(r.DestinationHop(), 5);
        ASSERT_EQ(r.ShownHops(), 5);
        const char* hops[] = {"198.19.8.1", nullptr, "198.19.8.3", "198.19.8.4", "198.18.8.1"};
        const int32_t delays[] = {1, 0, 10, 20, 30};
        for (int ttl = 1; ttl <= 5; ++ttl) {
            const HopStats& hop = r.Hop(ttl);
            if (!hops[ttl - 1]) {
                EXPECT_EQ(hop.received, 0u) << "hop " << ttl;
                EXPECT_GE(hop.sent, kProbes);
                EXPECT_FALSE(r.LossNotCarriedOn(ttl));
                continue;
            }
            EXPECT_EQ(hop.address.ToString(), hops[ttl - 1]) << "hop " << ttl;
            EXPECT_EQ(hop.received, hop.sent) << "hop " << ttl;
            EXPECT_GE(hop.bestMs, delays[ttl - 1]) << "hop " << ttl;
            EXPECT_GE(hop.AverageMs(), hop.bestMs);
            EXPECT_LE(hop.AverageMs(), hop.worstMs);
        }
        EXPECT_EQ(r.LossBeginsAt(), 0);
    }
    {  // Loss from hop 3 to the host.
        const RouteTrace& r = lossFrom3.trace;
        ASSERT_EQ(r.DestinationHop(), 5);
        for (int ttl = 1; ttl <= 5; ++ttl) {
            EXPECT_EQ(r.ShowsLoss(ttl), ttl >= 3)
                << "hop " << ttl << ": " << r.Hop(ttl).LossPercent() << "%";
            EXPECT_FALSE(r.LossNotCarriedOn(ttl)) << "hop " << ttl;
        }
        EXPECT_EQ(r.Hop(3).address.ToString(), "198.19.9.3");
        EXPECT_EQ(r.LossBeginsAt(), 3);
    }
    {  // Loss at hop 2 alone: not carried on, nobody to blame.
        const RouteTrace& r = lossAt2.trace;
        ASSERT_EQ(r.DestinationHop(), 5);
        EXPECT_TRUE(r.ShowsLoss(2)) << r.Hop(2).LossPercent() << "%";
        EXPECT_TRUE(r.LossNotCarriedOn(2));
        for (int ttl : {1, 3, 4, 5}) {
            EXPECT_EQ(r.Hop(ttl).received, r.Hop(ttl).sent) << "hop " << ttl;
        }
        EXPECT_EQ(r.LossBeginsAt(), 0);
    }
    {  // A host that never answers: its two routers, then a line that never answers.
        const RouteTrace& r = silentHost.trace;
        EXPECT_EQ(r.DestinationHop(), 0);
        EXPECT_EQ(r.ShownHops(), 3);
        EXPECT_EQ(r.Hop(1).address.ToString(), "198.19.11.1");
        EXPECT_EQ(r.Hop(2).address.ToString(), "198.19.11.2");
        EXPECT_EQ(r.Hop(3).received, 0u);
        EXPECT_EQ(r.LossBeginsAt(), 0);
    }
    StopEchoService();
}

TEST(Route, AnEndedProberStopsProbing) {
    NobodyHelper nobody;
    StopEchoService();
    SetEchoHelperPath(Helpers(nobody).front().second);
    ASSERT_TRUE(StartEchoService().ok);
    {
        Traced t("198.18.8.1");
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!t.Enough(2) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            t.Take();
        }
        ASSERT_TRUE(t.Enough(2));
    }
    // Quiet on the lab's device within two of the probers' seconds after it ended.
    auto sentOnDevice = [] {
        std::ifstream in("/proc/self/net/dev");
        std::string line;
        while (std::getline(in, line)) {
            size_t colon = line.find(':');
            if (colon == std::string::npos ||
                line.substr(0, colon).find("lab0") == std::string::npos) {
                continue;
            }
            std::istringstream fields(line.substr(colon + 1));
            uint64_t value = 0;
            for (int i = 0; i <= 9; ++i) fields >> value;  // transmitted packets: the 10th
            return value;
        }
        return uint64_t{0};
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * RouteProber::kTimeoutMs + 500));
    const uint64_t before = sentOnDevice();
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * RouteProber::kIntervalMs));
    EXPECT_EQ(sentOnDevice(), before);
    StopEchoService();
}

}  // namespace

int main(int argc, char** argv) {
    if (getuid() != 0) return support::SkipExitCode("lab_route_test", "needs root");
    return support::RunLabTests(argc, argv, "lab_route_test");
}
