// The echo client's start-up check and dispatch, against stand-in helpers written in sh: no
// ICMP and no privilege needed. The real helper is tested in the lab (tests/lab).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "echo/echo_client.h"
#include "echo/echo_service.h"
#include "tests/support/wait.h"

namespace {

using namespace platform;

class EchoClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/echo-client-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        StopEchoService();
        std::filesystem::remove_all(dir_);
    }
    // Writes an executable sh script and makes it the helper.
    std::string UseScript(const std::string& body) {
        std::string path = dir_ + "/helper" + std::to_string(++scripts_);
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
        StopEchoService();
        SetEchoHelperPath(path);
        return path;
    }
    std::string dir_;
    int scripts_ = 0;
};

// Answers every request with a reply from the probed address; 10.0.0.99 gets a router error,
// 10.0.0.98 no reply, 10.0.0.95 a failed send, 10.0.0.94 a refusal of the request, 10.0.0.97
// ends the helper, 10.0.0.96 gets nothing at all (its token is noted in HELPER.waiting, so a
// test can tell that the request is in flight); 10.0.0.93 answers with the request's TTL as
// the reply's (the rest of the line after "ttl=").
const char* kFakeHelper = R"(echo ready dgram protocol=3 rcvbuf=212992
while read verb token address timeout payload; do
  case $address in
    10.0.0.99) echo "error $token 10.9.9.9 11 0 4 200" ;;
    10.0.0.98) echo "noreply $token" ;;
    10.0.0.95) echo "failed $token Network is unreachable" ;;
    10.0.0.94) echo "invalid $token payload: bad" ;;
    10.0.0.97) exit 0 ;;
    10.0.0.96) echo "$token" >>"$0.waiting" ;;
    10.0.0.93) echo "reply $token $address 1 ${payload##*ttl=}" ;;
    *) echo "reply $token $address 7 33" ;;
  esac
done
)";

uint32_t Send(const char* address, IcmpEchoReply& reply, uint32_t timeoutMs = 2000) {
    EchoHandle handle = IcmpCreateFile();
    const uint8_t data[32] = {};
    uint32_t n = IcmpSendEcho(handle, inet_addr(address), data, sizeof data, &reply, timeoutMs);
    IcmpCloseHandle(handle);
    return n;
}

TEST_F(EchoClientTest, StartUpReportsAMissingHelper) {
    const std::string missing = dir_ + "/no-such-helper";
    SetEchoHelperPath(missing);
    EchoServiceStatus status = StartEchoService();
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.failure, EchoStartFailure::kNotFound);
    EXPECT_EQ(status.path, missing);
    EXPECT_FALSE(status.installPath.empty());
    EXPECT_EQ(DescribeStartFailure(status), "not-found " + missing);
    IcmpEchoReply reply{};
    EXPECT_EQ(Send("127.0.0.1", reply), 0u);
    EXPECT_EQ(IcmpLastFailure(), EchoFailure::kService);
}

// A program that sets no helper path (as installed) takes the helper next to itself before
// the installed one: copied with a stand-in helper beside it, the copy starts that one.
TEST_F(EchoClientTest, TheHelperNextToTheProgramComesBeforeTheInstalledOne) {
    const std::string program = dir_ + "/program", marker = dir_ + "/started";
    std::filesystem::copy_file(HELPER_LOOKUP_PROBE, program);
    std::ofstream(dir_ + "/echohelper") << "#!/bin/sh\ntouch " << marker
                                        << "\necho ready raw protocol=3 rcvbuf=212992\n"
                                           "while read line; do :; done\n";
    chmod((dir_ + "/echohelper").c_str(), 0755);
    const std::string output = dir_ + "/output";
    EXPECT_EQ(std::system((program + " >" + output).c_str()), 0);
    std::ifstream said(output);
    std::string line;
    std::getline(said, line);
    EXPECT_EQ(line, "started raw");
    EXPECT_TRUE(std::filesystem::exists(marker)) << "the helper beside the program did not start";

    // Without one beside it, the first place looked at is still beside the program.
    std::filesystem::remove(dir_ + "/echohelper");
    EXPECT_NE(std::system((program + " >" + output).c_str()), 0);
    std::ifstream again(output);
    std::getline(again, line);
    EXPECT_EQ(line.rfind("looked at " + dir_ + "/echohelper ", 0), 0u) << line;
}

// Every way the helper can fail at start-up, told apart: the kind, the helper concerned and its
// own words, from which the window words the cause and the remedy (tests/ui/app_test.cpp), and
// the line for logs.
TEST_F(EchoClientTest, StartUpFailuresAreToldApartWithTheHelpersWords) {
    struct Case {
        const char* name;  // also the kind's name in the line for logs
        const char* script;
        EchoStartFailure failure;
        const char* detail;
    };
    const Case cases[] = {
        {"silent", "exit 0\n", EchoStartFailure::kSilent, ""},
        {"garbled", "echo hello there\n", EchoStartFailure::kGarbled, "hello there"},
        {"error", "echo 'fail error cannot drop privileges: EPERM'\n", EchoStartFailure::kError,
         "cannot drop privileges: EPERM"},
        {"permission",
         "echo 'fail permission cannot open an ICMP socket: raw: Operation not permitted'\n",
         EchoStartFailure::kPermission, "cannot open an ICMP socket: raw: Operation not permitted"},
        {"unsupported",
         "echo 'fail unsupported cannot open an ICMP socket: datagram: Address family not "
         "supported by protocol; raw: Address family not supported by protocol'\n",
         EchoStartFailure::kUnsupported,
         "cannot open an ICMP socket: datagram: Address family not supported by protocol; raw: "
         "Address family not supported by protocol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = UseScript(c.script);
        EchoServiceStatus status = StartEchoService();
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.failure, c.failure);
        EXPECT_EQ(status.path, path);
        EXPECT_EQ(status.detail, c.detail);
        EXPECT_FALSE(status.installPath.empty());
        EXPECT_EQ(
            DescribeStartFailure(status),
            std::string(c.name) + " " + path + (*c.detail ? std::string(": ") + c.detail : ""));
        EXPECT_EQ(EchoHelperProcessId(), -1);
    }
}

TEST_F(EchoClientTest, StartUpRefusesAHelperOfAnotherProtocolVersion) {
    // A helper left from another version may read requests differently: it is not used, and
    // the failure names it and the version it speaks (this program speaks 3).
    const std::pair<const char*, const char*> cases[] = {
        {"echo ready raw\nexec /bin/sleep 30\n", "1"},
        {"echo ready raw protocol=2 rcvbuf=1\nexec /bin/sleep 30\n", "2"},
        {"echo ready raw protocol=4 rcvbuf=1\nexec /bin/sleep 30\n", "4"},
    };
    for (const auto& [script, version] : cases) {
        std::string path = UseScript(script);
        EchoServiceStatus status = StartEchoService();
        EXPECT_FALSE(status.ok) << script;
        EXPECT_EQ(status.failure, EchoStartFailure::kOtherVersion);
        EXPECT_EQ(status.detail, version);
        EXPECT_EQ(status.path, path);
        EXPECT_EQ(EchoHelperProcessId(), -1);
    }
    UseScript(kFakeHelper);
    EchoServiceStatus status = StartEchoService();
    ASSERT_TRUE(status.ok) << DescribeStartFailure(status);
    EXPECT_EQ(status.receiveBuffer, 212992u);
}

TEST_F(EchoClientTest, EachCallerGetsTheAnswerCarryingItsToken) {
    UseScript(kFakeHelper);
    EchoServiceStatus status = StartEchoService();
    ASSERT_TRUE(status.ok) << DescribeStartFailure(status);
    EXPECT_EQ(status.mode, "dgram");
    constexpr int kCallers = 50;
    std::vector<IcmpEchoReply> replies(kCallers);
    std::vector<uint32_t> counts(kCallers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCallers; ++i) {
        threads.emplace_back([&, i] {
            std::string address = "10.1.0." + std::to_string(i + 1);
            counts[i] = Send(address.c_str(), replies[i]);
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kCallers; ++i) {
        ASSERT_EQ(counts[i], 1u);
        EXPECT_EQ(replies[i].address, inet_addr(("10.1.0." + std::to_string(i + 1)).c_str()));
        EXPECT_EQ(replies[i].roundTripTime, 7u);
        EXPECT_EQ(replies[i].ttl, 33);
        EXPECT_EQ(replies[i].status, 0u);
    }
}

TEST_F(EchoClientTest, ATtlGoesWithTheRequestAndOnlyOneTheHelperTakes) {
    UseScript(kFakeHelper);
    EchoHandle handle = IcmpCreateFile();
    const uint8_t data[32] = {};
    for (uint8_t ttl : {1, 7, 64}) {
        IcmpEchoReply reply{};
        const IpOptionInformation options{ttl};
        ASSERT_EQ(
            IcmpSendEcho(handle, inet_addr("10.0.0.93"), data, sizeof data, &options, &reply, 2000),
            1u)
            << int{ttl};
        EXPECT_EQ(reply.ttl, ttl);
    }
    // Without options, or with TTL 0, the request carries none: the fake helper then cannot
    // read a TTL out of it, and its reply line is malformed.
    const IpOptionInformation systemDefault{0};
    const IpOptionInformation* const kinds[] = {&systemDefault, nullptr};
    for (const IpOptionInformation* options : kinds) {
        IcmpEchoReply reply{};
        EXPECT_EQ(
            IcmpSendEcho(handle, inet_addr("10.0.0.93"), data, sizeof data, options, &reply, 500),
            0u);
    }
    // Over 64 the call is refused before anything is sent: our own failure, not the host's.
    IcmpEchoReply reply{};
    const IpOptionInformation tooFar{65};
    EXPECT_EQ(
        IcmpSendEcho(handle, inet_addr("10.0.0.93"), data, sizeof data, &tooFar, &reply, 2000), 0u);
    EXPECT_EQ(IcmpLastFailure(), EchoFailure::kService);
    IcmpCloseHandle(handle);
}

TEST_F(EchoClientTest, RouterErrorsAreRepliesAndNoReplyIsZero) {
    UseScript(kFakeHelper);
    IcmpEchoReply reply{};
    ASSERT_EQ(Send("10.0.0.99", reply), 1u);
    EXPECT_EQ(reply.address, inet_addr("10.9.9.9"));
    EXPECT_EQ(reply.status, 11u << 8);
    EXPECT_EQ(reply.roundTripTime, 4u);
    EXPECT_EQ(reply.ttl, 200);
    EXPECT_EQ(IcmpLastFailure(), EchoFailure::kNone);

    // Why a call gave nothing: the host's silence, or our own service.
    struct Case {
        const char* address;
        EchoFailure failure;
    };
    const Case cases[] = {
        {"10.0.0.98", EchoFailure::kNoReply},
        {"10.0.0.95", EchoFailure::kNoReply},  // the kernel would not send it there
        {"0.0.0.0", EchoFailure::kNoReply},    // nothing the helper would refuse is sent
        {"255.255.255.255", EchoFailure::kNoReply},
        {"10.0.0.94", EchoFailure::kService},  // the helper refused our own request
        {"10.0.0.97", EchoFailure::kService},  // the helper ended
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Send(c.address, reply), 0u);
        EXPECT_EQ(IcmpLastFailure(), c.failure);
    }
    EXPECT_EQ(IcmpSendEcho(nullptr, inet_addr("10.0.0.1"), nullptr, 0, &reply, 100), 0u);
    EXPECT_EQ(IcmpLastFailure(), EchoFailure::kService);
    ASSERT_EQ(Send("10.1.2.3", reply), 1u);
    EXPECT_EQ(IcmpLastFailure(), EchoFailure::kNone);
}

// A helper that cannot be started again while in use is told of once per outage, from the
// call that found it so, and not again until a helper has started.
TEST_F(EchoClientTest, AnOutageIsReportedOnceUntilAHelperStartsAgain) {
    const std::string working = UseScript(kFakeHelper);
    const std::string missing = dir_ + "/gone";
    std::vector<EchoServiceStatus> reports;
    SetEchoOutageHandler([&](const EchoServiceStatus& s) { reports.push_back(s); });
    IcmpEchoReply reply{};
    ASSERT_EQ(Send("10.1.2.3", reply), 1u);

    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE(outage);
        SetEchoHelperPath(missing);
        StopEchoService();
        // Three attempts to start a helper, each past the pause that follows a failed one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_EQ(Send("10.1.2.3", reply), 0u);
            EXPECT_EQ(IcmpLastFailure(), EchoFailure::kService);
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        }
        ASSERT_EQ(reports.size(), size_t(outage));
        EXPECT_EQ(reports.back().failure, EchoStartFailure::kNotFound);
        EXPECT_EQ(reports.back().path, missing);
        SetEchoHelperPath(working);
        EXPECT_EQ(Send("10.1.2.3", reply), 1u);
    }
    // The start-up check reports its own failure to its caller only.
    SetEchoHelperPath(missing);
    StopEchoService();
    EXPECT_FALSE(StartEchoService().ok);
    EXPECT_EQ(reports.size(), size_t{2});
    SetEchoOutageHandler({});
}

// A helper that greets and ends at once (as when the kernel lacks a call it needs) is started
// again after a pause that grows, never in a loop, and the outage is reported once.
TEST_F(EchoClientTest, AHelperThatEndsRightAfterItsGreetingIsRestartedWithAGrowingPause) {
    const std::string starts = dir_ + "/starts";
    const std::string ending = UseScript("date +%s%N >>" + starts +
                                         "\necho ready dgram protocol=3 rcvbuf=212992\nexit 0\n");
    const std::string working = dir_ + "/working";
    std::ofstream(working) << "#!/bin/sh\n" << kFakeHelper;
    chmod(working.c_str(), 0755);
    std::vector<EchoServiceStatus> reports;
    SetEchoOutageHandler([&](const EchoServiceStatus& s) { reports.push_back(s); });
    IcmpEchoReply reply{};
    // A worker would call once a second; calling as fast as possible must not start more.
    auto begin = std::chrono::steady_clock::now();
    int calls = 0;
    while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(6)) {
        EXPECT_EQ(Send("10.1.2.3", reply, 200), 0u);
        EXPECT_EQ(IcmpLastFailure(), EchoFailure::kService);
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<double> at;
    std::ifstream in(starts);
    for (long long ns; in >> ns;) at.push_back(static_cast<double>(ns) / 1e9);
    std::printf("%d calls in 6 s started %zu helpers\n", calls, at.size());
    // At once, at once again, then after 1 s, 2 s, 4 s: five at most within 6 s.
    ASSERT_GE(at.size(), 4u);
    EXPECT_LE(at.size(), 5u);
    EXPECT_GE(at[2] - at[1], 0.9);
    EXPECT_GE(at[3] - at[2], 1.9);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].failure, EchoStartFailure::kKeepsEnding);
    EXPECT_EQ(reports[0].path, ending);
    // How many times in a row, in digits: the window words it.
    EXPECT_EQ(reports[0].detail.find_first_not_of("0123456789"), std::string::npos)
        << reports[0].detail;
    EXPECT_GE(std::stoi(reports[0].detail), 2) << reports[0].detail;
    // A helper that works is taken once the pause is over, and answers.
    SetEchoHelperPath(working);
    bool answered = false;
    for (int i = 0; i < 200 && !answered; ++i) {
        answered = Send("10.1.2.3", reply) == 1;
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(reports.size(), 1u);
    SetEchoOutageHandler({});
}

TEST_F(EchoClientTest, WhenTheHelperEndsCallsInFlightFailAndTheNextCallStartsANewOne) {
    const std::string helper = UseScript(kFakeHelper);
    ASSERT_TRUE(StartEchoService().ok);
    int first = EchoHelperProcessId();
    IcmpEchoReply reply{};
    uint32_t waiting = 1;
    auto start = std::chrono::steady_clock::now();
    std::thread caller([&] { waiting = Send("10.0.0.96", reply, 20000); });  // never answered
    const bool inFlight = support::WaitUntil(
        [&] { return std::filesystem::exists(helper + ".waiting"); }, std::chrono::seconds(10));
    EXPECT_TRUE(inFlight) << "the first request never reached the helper";
    EXPECT_EQ(Send("10.0.0.97", reply), 0u);  // the helper quits instead of answering
    caller.join();
    EXPECT_EQ(waiting, 0u);
    // Failed with the helper, not at its 20 s time-out (the margin is for slow builds).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(Send("10.1.2.3", reply), 1u);
    EXPECT_EQ(reply.address, inet_addr("10.1.2.3"));
    EXPECT_NE(EchoHelperProcessId(), first);
}

TEST_F(EchoClientTest, AHelperThatMissesItsDeadlineIsReplaced) {
    UseScript(kFakeHelper);
    IcmpEchoReply reply{};
    ASSERT_EQ(Send("10.1.2.3", reply), 1u);
    int first = EchoHelperProcessId();
    EXPECT_EQ(Send("10.0.0.96", reply, 10), 0u);  // no answer, not even noreply
    ASSERT_EQ(Send("10.1.2.4", reply), 1u);
    EXPECT_NE(EchoHelperProcessId(), first);
}

TEST_F(EchoClientTest, TheHelperInheritsNothingButItsSocket) {
    UseScript("echo ready raw protocol=3 rcvbuf=212992\nexec /bin/sleep 30\n");
    int stray = open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
    ASSERT_TRUE(StartEchoService().ok);
    close(stray);
    std::string proc = "/proc/" + std::to_string(EchoHelperProcessId());
    // The shell has its script open until it becomes sleep.
    for (int i = 0; i < 200 && std::filesystem::read_symlink(proc + "/exe") != "/usr/bin/sleep";
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string fds = proc + "/fd";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(std::filesystem::read_symlink(fds + "/0"), std::filesystem::read_symlink(fds + "/1"));
}

}  // namespace
