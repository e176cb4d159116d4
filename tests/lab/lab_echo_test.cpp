// The echo service against the lab's hosts (tests/lab/lab.conf), in whichever socket mode the
// lab was started: run through lab/run-in-lab, which sets LAB_MODE.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "echo/echo_client.h"
#include "echo/echo_service.h"
#include "echo/echo_wire.h"
#include "tests/support/gtest_support.h"
#include "tests/support/helper_pipe.h"
#include "tests/support/nobody_helper.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/scoped.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

using support::HelperPipe;
using support::LabMode;
using support::SignalProcess;
using support::StatusField;

uint32_t Addr(const char* text) { return inet_addr(text); }

struct Outcome {
    bool answered = false;
    IcmpEchoReply reply{};
    int64_t elapsedMs = 0;
};

Outcome Probe(const char* host, uint32_t timeoutMs = 1000) {
    static const std::vector<uint8_t> payload(32, 0xAA);
    Outcome out;
    EchoHandle handle = IcmpCreateFile();
    EXPECT_NE(handle, nullptr);
    auto start = Clock::now();
    out.answered = IcmpSendEcho(handle, Addr(host), payload.data(),
                                static_cast<uint16_t>(payload.size()), &out.reply, timeoutMs) == 1;
    out.elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    IcmpCloseHandle(handle);
    return out;
}

// Runs `job(i)` for i in [0, n) on n threads at once.
template <class Job>
void Concurrently(size_t n, Job job) {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; ++i) threads.emplace_back([&job, i] { job(i); });
    for (auto& t : threads) t.join();
}

// Restarts the service so that the next call starts the helper at `path`.
void UseHelper(const std::string& path) {
    StopEchoService();
    SetEchoHelperPath(path);
}

// ---------------------------------------------------------------------------------------------

TEST(Timing, RoundTripIsTheFloorOfTheConfiguredDelayAndSilenceTimesOut) {
    constexpr int kRounds = 5;
    struct Case {
        const char* host;
        uint32_t delayMs;
        std::vector<uint32_t> rtts;
    };
    std::vector<Case> cases = {{"198.18.0.10", 0, {}},   {"198.18.0.11", 1, {}},
                               {"198.18.0.12", 25, {}},  {"198.18.0.13", 150, {}},
                               {"198.18.0.14", 399, {}}, {"198.18.0.15", 2000, {}}};
    Outcome silent;
    // The slow cases overlap: every host is probed on its own thread, five times in a row.
    Concurrently(cases.size() + 1, [&](size_t i) {
        if (i == cases.size()) {
            silent = Probe("198.18.0.20", 5000);
            return;
        }
        for (int k = 0; k < kRounds; ++k) {
            Outcome o = Probe(cases[i].host, 5000);
            EXPECT_TRUE(o.answered) << cases[i].host;
            EXPECT_EQ(o.reply.address, Addr(cases[i].host));
            EXPECT_EQ(o.reply.status, 0u);
            EXPECT_EQ(o.reply.ttl, 64);
            if (o.answered) cases[i].rtts.push_back(o.reply.roundTripTime);
        }
    });
    for (auto& c : cases) {
        ASSERT_EQ(c.rtts.size(), static_cast<size_t>(kRounds)) << c.host;
        std::sort(c.rtts.begin(), c.rtts.end());
        std::printf("delay %4u ms: rtt min %u median %u max %u ms\n", c.delayMs, c.rtts.front(),
                    c.rtts[kRounds / 2], c.rtts.back());
        // Never less than the delay (that would be a timing fault). A loaded machine only adds
        // to a round trip, so the best of the rounds shows the measurement's own error.
        for (uint32_t rtt : c.rtts) EXPECT_GE(rtt, c.delayMs) << c.host;
        EXPECT_LE(c.rtts.front(), c.delayMs + 1) << c.host;
    }
    // Given up at its time-out: not before, and not much later even on a loaded machine.
    EXPECT_FALSE(silent.answered);
    EXPECT_GE(silent.elapsedMs, 4990);
    EXPECT_LE(silent.elapsedMs, 5750);
}

TEST(Timing, AReplyWaitingForAStoppedHelperCountsOnlyItsRoundTrip) {
    // The helper is stopped after sending and before the answers come, and stays stopped long
    // after they have arrived: what it reports must be the network's time, not its own delay in
    // reading them. The router's error takes the error-queue path of a datagram socket.
    struct Case {
        const char* host;
        uint32_t status;
    };
    const Case cases[] = {{"198.18.0.13", 0}, {"198.18.1.4", 3u << 8 | 1u}};
    constexpr uint32_t kDelayMs = 150;
    // A slow machine may stop the helper only after an answer was read; then try again.
    for (int attempt = 1;; ++attempt) {
        ASSERT_TRUE(StartEchoService().ok);
        int helper = EchoHelperProcessId();
        ASSERT_GT(helper, 0);
        Outcome outcomes[2];
        Concurrently(3, [&](size_t i) {
            if (i == 2) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                EXPECT_TRUE(SignalProcess(helper, SIGSTOP));
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                EXPECT_TRUE(SignalProcess(helper, SIGCONT));
                return;
            }
            outcomes[i] = Probe(cases[i].host, 5000);
        });
        bool stoppedInTime = outcomes[0].elapsedMs >= 550 && outcomes[1].elapsedMs >= 550;
        if (!stoppedInTime && attempt < 5) continue;
        ASSERT_TRUE(stoppedInTime) << "the helper was never stopped before the answers came";
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(cases[i].host);
            ASSERT_TRUE(outcomes[i].answered);
            EXPECT_EQ(outcomes[i].reply.status, cases[i].status);
            // Counting the stop would add about 570 ms. The bound leaves room for the lab's
            // own lateness on a busy machine; the millisecond accuracy is the test above's.
            EXPECT_GE(outcomes[i].reply.roundTripTime, kDelayMs);
            EXPECT_LT(outcomes[i].reply.roundTripTime, kDelayMs + 300);
        }
        EXPECT_EQ(EchoHelperProcessId(), helper);
        break;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(Matching, ErrorsFromRoutersAreAnswersWithTheRouterTypeAndCode) {
    struct Case {
        const char* host;
        const char* router;
        uint32_t status;
        uint8_t ttl;
    };
    const Case cases[] = {{"198.18.1.1", "198.19.0.1", 3u << 8 | 1, 250},
                          {"198.18.1.2", "198.19.0.2", 11u << 8 | 0, 61},
                          {"198.18.1.3", "198.19.0.3", 3u << 8 | 13, 64}};
    for (const auto& c : cases) {
        Outcome o = Probe(c.host);
        ASSERT_TRUE(o.answered) << c.host;
        EXPECT_EQ(o.reply.address, Addr(c.router)) << c.host;
        EXPECT_EQ(o.reply.status, c.status) << c.host;
        EXPECT_EQ(o.reply.ttl, c.ttl) << c.host;
        EXPECT_GE(o.reply.roundTripTime, 5u) << c.host;
    }
}

TEST(Matching, DecoysAreNeverTakenForTheAnswer) {
    // Each host sends its decoy at 20 ms and the real reply at 60 ms; the "decoy only" hosts
    // send nothing else.
    const char* withReply[] = {"198.18.2.1", "198.18.2.2", "198.18.2.3",
                               "198.18.2.4", "198.18.2.5", "198.18.2.7"};
    const char* decoyOnly[] = {"198.18.3.1", "198.18.3.2", "198.18.3.3",
                               "198.18.3.4", "198.18.3.5", "198.18.3.7"};
    std::vector<Outcome> real(std::size(withReply)), lone(std::size(decoyOnly));
    Concurrently(real.size() + lone.size(), [&](size_t i) {
        if (i < real.size()) {
            real[i] = Probe(withReply[i]);
        } else {
            lone[i - real.size()] = Probe(decoyOnly[i - real.size()], 400);
        }
    });
    for (size_t i = 0; i < real.size(); ++i) {
        ASSERT_TRUE(real[i].answered) << withReply[i];
        EXPECT_EQ(real[i].reply.address, Addr(withReply[i]));
        EXPECT_EQ(real[i].reply.status, 0u) << withReply[i];
        EXPECT_GE(real[i].reply.roundTripTime, 60u) << withReply[i];
    }
    for (size_t i = 0; i < lone.size(); ++i) EXPECT_FALSE(lone[i].answered) << decoyOnly[i];
}

// Replies that belong to an earlier probe of the same host: each host's probes are sent one
// after the other, and each must get its own answer or none.
TEST(Matching, StaleLateAndDuplicateRepliesNeverAnswerTheNextProbe) {
    struct Step {
        uint32_t timeoutMs;
        bool answered;
        uint32_t minRttMs;  // when answered: its own reply's delay, never less
    };
    struct Case {
        const char* what;
        const char* host;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // A decoy at 20 ms replays the reply to the host's previous request; its own comes at
        // 60 ms. The first probe gives the host a previous request to replay.
        {"stale", "198.18.2.6", {{1000, true, 60}, {1000, true, 60}}},
        // The host answers after 1500 ms: the first probe gives up at 1000 ms, and the second,
        // sent at once, sees the first one's reply arrive 500 ms into its wait.
        {"late", "198.18.4.1", {{1000, false, 0}, {3000, true, 1500}}},
        // Replies at 100 ms and again at 150 ms; the next probe starts at about 100 ms.
        {"duplicate", "198.18.4.2", {{1000, true, 100}, {1000, true, 100}, {1000, true, 100}}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(std::string(c.what) + " probe " + std::to_string(i + 1));
            const Step& step = c.steps[i];
            const Outcome o = Probe(c.host, step.timeoutMs);
            ASSERT_EQ(o.answered, step.answered);
            if (o.answered) {
                EXPECT_GE(o.reply.roundTripTime, step.minRttMs);
            }
        }
    }
}

TEST(Matching, TwoCallersProbingOneHostEachGetTheirOwnAnswer) {
    // The second caller starts 50 ms after the first: taking the first one's reply would
    // show as a 50 ms round trip.
    Outcome a, b;
    Concurrently(2, [&](size_t i) {
        if (i == 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (i == 0 ? a : b) = Probe("198.18.4.3");
    });
    ASSERT_TRUE(a.answered);
    ASSERT_TRUE(b.answered);
    EXPECT_GE(a.reply.roundTripTime, 100u);
    EXPECT_GE(b.reply.roundTripTime, 100u);

    // This host answers only every other request: of two simultaneous probes exactly one is
    // answered, and the other must not get a share of that reply.
    Outcome c, d;
    Concurrently(2, [&](size_t i) { (i == 0 ? c : d) = Probe("198.18.4.4", 500); });
    EXPECT_EQ(int{c.answered} + int{d.answered}, 1);
}

TEST(Matching, ARouterErrorPendingOnTheSocketDoesNotFailAnotherHostsProbe) {
    // The kernel may report a router's error again on the socket's next send, which is then
    // another host's probe; that probe must still go out. The helper is held stopped while the
    // error arrives and the next request is written, so the send meets the pending error.
    for (int attempt = 1;; ++attempt) {
        ASSERT_TRUE(StartEchoService().ok);
        int helper = EchoHelperProcessId();
        ASSERT_GT(helper, 0);
        Outcome error, next;
        Concurrently(2, [&](size_t i) {
            if (i == 0) {
                error = Probe("198.18.1.5", 5000);  // its error comes after 150 ms
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_TRUE(SignalProcess(helper, SIGSTOP));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::thread probe([&] { next = Probe("198.18.4.3", 5000); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(SignalProcess(helper, SIGCONT));
            probe.join();
        });
        bool stoppedInTime = error.elapsedMs >= 380;
        if (!stoppedInTime && attempt < 5) continue;
        ASSERT_TRUE(stoppedInTime) << "the helper was never stopped before the error came";
        ASSERT_TRUE(error.answered);
        EXPECT_EQ(error.reply.status, 3u << 8 | 13u);
        ASSERT_TRUE(next.answered) << "the probe sent while the error was pending failed";
        EXPECT_EQ(next.reply.address, Addr("198.18.4.3"));
        EXPECT_EQ(next.reply.status, 0u);
        break;
    }
}

TEST(Matching, DeterministicLossAndTtlComeThrough) {
    std::string seen;
    for (int i = 0; i < 6; ++i) seen += Probe("198.18.4.5", 300).answered ? '1' : '0';
    EXPECT_EQ(seen, "110110");
    Outcome o = Probe("198.18.4.6");
    ASSERT_TRUE(o.answered);
    EXPECT_EQ(o.reply.ttl, 42);
}

// ---------------------------------------------------------------------------------------------

TEST(Scale, AThousandProbesInFlightAreAllAnsweredCorrectly) {
    constexpr size_t kProbes = 1000;
    std::vector<Outcome> outcomes(kProbes);
    std::vector<std::string> hosts(kProbes);
    for (size_t i = 0; i < kProbes; ++i) {
        hosts[i] = "198.18." + std::to_string(16 + i / 250) + "." + std::to_string(1 + i % 250);
    }
    std::latch go(kProbes);
    Concurrently(kProbes, [&](size_t i) {
        go.arrive_and_wait();
        outcomes[i] = Probe(hosts[i].c_str(), 5000);
    });
    size_t answered = 0;
    for (size_t i = 0; i < kProbes; ++i) {
        uint32_t delay = static_cast<uint32_t>(10 * (1 + i / 250));
        if (!outcomes[i].answered) continue;
        ++answered;
        EXPECT_EQ(outcomes[i].reply.address, Addr(hosts[i].c_str()));
        EXPECT_GE(outcomes[i].reply.roundTripTime, delay) << hosts[i];
    }
    EXPECT_EQ(answered, kProbes);
}

// ---------------------------------------------------------------------------------------------

// The answer's first field and its token.
std::pair<std::string, std::string> KindAndToken(const std::string& line) {
    size_t a = line.find(' ');
    if (a == std::string::npos) return {line, ""};
    size_t b = line.find(' ', a + 1);
    return {line.substr(0, a), line.substr(a + 1, b == std::string::npos ? b : b - a - 1)};
}

// Field `index` (from 0) of an answer line.
std::string Field(const std::string& line, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = line.find(' ', start);
        if (start == std::string::npos) return "";
        ++start;
    }
    return line.substr(start, line.find(' ', start) - start);
}

// Packets the namespace has sent into the lab's device (the echo requests, in these tests).
uint64_t LabDevicePacketsSent() { return support::DevicePacketsSent("lab0"); }

TEST(Helper, StartsInTheLabsModeAndHoldsNoCapabilityAfterwards) {
    UseHelper(ECHO_HELPER);
    EchoServiceStatus status = StartEchoService();
    ASSERT_TRUE(status.ok) << DescribeStartFailure(status);
    EXPECT_EQ(status.mode, LabMode());
    int pid = EchoHelperProcessId();
    ASSERT_GT(pid, 0);
    for (const char* field : {"CapEff", "CapPrm", "CapInh", "CapAmb"}) {
        EXPECT_EQ(StatusField(pid, field), "0000000000000000") << field;
    }
    EXPECT_EQ(StatusField(pid, "NoNewPrivs"), "1");
    EXPECT_EQ(StatusField(pid, "Seccomp"), "2");  // a system-call filter
    // Started by root, it must not keep user id 0 either (root owns most files): it becomes
    // nobody, real, effective, saved and file-system ids alike.
    if (getuid() == 0) {
        EXPECT_EQ(StatusField(pid, "Uid"), "65534\t65534\t65534\t65534");
        EXPECT_EQ(StatusField(pid, "Gid"), "65534\t65534\t65534\t65534");
    }
}

TEST(Helper, MalformedRequestsGetAnErrorAnswerAndTheHelperLivesOn) {
    HelperPipe helper(ECHO_HELPER);
    std::string greeting = helper.ReadLine();
    ASSERT_EQ(greeting.substr(0, 25 + LabMode().size()),
              "ready " + LabMode() +
                  " protocol=" + std::to_string(platform::echo_wire::kProtocolVersion) + " rcvbuf=")
        << greeting;
    struct Case {
        std::string line;
        std::string answer;  // expected start of the answer
    };
    const Case cases[] = {
        {"", "invalid - "},
        {"ping 1 127.0.0.1 100 fill:1:aa", "invalid - "},
        {"echo", "invalid - "},
        {"echo t1", "invalid t1 "},
        {"echo t2 999.1.1.1 100 fill:1:aa", "invalid t2 "},
        {"echo t3 127.0.0.1 0 fill:1:aa", "invalid t3 "},
        {"echo t4 127.0.0.1 100 hex:abc", "invalid t4 "},
        {"echo t5 127.0.0.1 100 fill:70000:aa", "invalid t5 payload must be 0 to 1472 bytes"},
        {"echo t5b 127.0.0.1 100 fill:1473:aa", "invalid t5b payload must be 0 to 1472 bytes"},
        {"echo t5c 127.0.0.1 10001 fill:32:aa", "invalid t5c time-out must be 1 to 10000 ms"},
        {"echo t6 224.0.0.1 100 fill:1:aa", "invalid t6 "},
        {"echo t7 127.0.0.1 100 fill:32:aa extra", "invalid t7 "},
        {"echo t8 127.0.0.1 99999999999 fill:1:aa", "invalid t8 "},
        {"echo  127.0.0.1 100 fill:1:aa", "invalid - "},
        {std::string("echo t9 \x01\xff\x7f 100 hex:", 20), "invalid t9 "},
        // inet_pton stops at a NUL: this once probed 127.0.0.1.
        {std::string("echo t10 127.0.0.1\0zz 100 fill:1:aa", 35),
         "invalid t10 control character in request"},
        {"echo t11 127.0.0.1 100 fill:1:aa\r", "invalid t11 control character in request"},
        {std::string(platform::echo_wire::kMaxLineLength + 100, 'x'), "invalid - line too long"},
    };
    for (const auto& c : cases) {
        helper.Send(c.line + "\n");
        std::string answer = helper.ReadLine();
        EXPECT_EQ(answer.substr(0, c.answer.size()), c.answer) << c.line.substr(0, 60);
    }
    // A token may not be used twice while its probe is in flight.
    helper.Send("echo d 198.18.0.20 300 fill:32:aa\necho d 198.18.0.20 300 fill:32:aa\n");
    EXPECT_EQ(helper.ReadLine().substr(0, 10), "invalid d ");
    EXPECT_EQ(helper.ReadLine(), "noreply d");

    helper.Send("echo ok 127.0.0.1 1000 hex:00ff10\n");
    // The round trip itself is the timing tests' business; here only that it is answered.
    EXPECT_EQ(helper.ReadLine().substr(0, 19), "reply ok 127.0.0.1 ");
    EXPECT_TRUE(helper.Alive());
}

// Starts `args` with the given standard input, output and error; its process id.
pid_t SpawnWith(std::vector<std::string> args, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to `deadline` for `pid` to end, then kills it; its wait status, -1 when killed.
int WaitOrKill(pid_t pid, std::chrono::milliseconds deadline) {
    auto until = Clock::now() + deadline;
    int status = 0;
    while (Clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(support::SignalProcess(pid, SIGKILL));
    if (pid > 0) waitpid(pid, &status, 0);
    return -1;
}

std::string ReadAll(int fd) {
    std::string out;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
    return out;
}

TEST(Helper, InputThatCannotBeWaitedOnIsRefusedAtOnce) {
    // epoll refuses a regular file and /dev/null; the helper used to wait for ever on them.
    char file[] = "/tmp/echo-requests-XXXXXX";
    int requests = mkstemp(file);
    ASSERT_GE(requests, 0);
    const std::string line = "echo f 127.0.0.1 1000 fill:32:aa\n";
    ASSERT_EQ(write(requests, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    unlink(file);
    const std::pair<const char*, int> inputs[] = {{"/dev/null", open("/dev/null", O_RDONLY)},
                                                  {"a regular file", requests}};
    for (const auto& [what, in] : inputs) {
        lseek(in, 0, SEEK_SET);
        int out[2], err[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        pid_t pid = SpawnWith({ECHO_HELPER}, in, out[1], err[1]);
        close(out[1]);
        close(err[1]);
        int status = WaitOrKill(pid, std::chrono::seconds(10));
        std::string said = ReadAll(err[0]);
        ASSERT_NE(status, -1) << what << ": still waiting after 10 s";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << what << ": " << status;
        EXPECT_NE(said.find("standard input cannot be waited on"), std::string::npos)
            << what << ": " << said;
        EXPECT_EQ(ReadAll(out[0]), "") << what;
        close(out[0]);
        close(err[0]);
        close(in);
    }
}

TEST(Helper, ALastLineWithoutItsNewlineIsAnswered) {
    HelperPipe helper(ECHO_HELPER);
    ASSERT_EQ(helper.ReadLine().substr(0, 6), "ready ");
    helper.Send("echo one 127.0.0.1 1000 fill:32:aa\necho last 127.0.0.1 1000 fill:32:aa");
    helper.CloseInput();
    std::vector<std::string> answers = {helper.ReadLine(), helper.ReadLine()};
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers[0].substr(0, 21), "reply last 127.0.0.1 ");
    EXPECT_EQ(answers[1].substr(0, 20), "reply one 127.0.0.1 ");
    EXPECT_EQ(helper.ReadLine(), "(closed)");
    int status = helper.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Helper, TheCallersDescriptorsAreLeftAsTheyWere) {
    // O_NONBLOCK belongs to the open file description, which the caller shares: a terminal's
    // shell would read EAGAIN afterwards. The test keeps its own copies of the helper's ends.
    struct Case {
        const char* what;
        bool socket;
    };
    for (const Case& c : {Case{"pipes", false}, Case{"a socket pair", true}}) {
        int in[2], out[2];
        if (c.socket) {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
            // The helper writes to the end it reads from; the test reads from the other.
            out[0] = dup(in[1]);
            out[1] = dup(in[0]);
        } else {
            ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
            ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        }
        // in[0] and out[1] are the helper's ends; the test holds them too.
        pid_t pid = SpawnWith({ECHO_HELPER}, in[0], out[1], 2);
        std::string line = "echo d 127.0.0.1 1000 fill:32:aa\n";
        ASSERT_EQ(write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        if (c.socket) {
            shutdown(in[1], SHUT_WR);
        } else {
            close(in[1]);
        }
        // The greeting, the answer, then the end of the output once the helper is gone.
        int status = WaitOrKill(pid, std::chrono::seconds(10));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": " << status;
        EXPECT_EQ(fcntl(in[0], F_GETFL) & O_NONBLOCK, 0) << c.what << ": input";
        EXPECT_EQ(fcntl(out[1], F_GETFL) & O_NONBLOCK, 0) << c.what << ": output";
        if (c.socket) close(in[1]);
        close(in[0]);
        close(out[1]);
        std::string said = ReadAll(out[0]);
        close(out[0]);
        EXPECT_NE(said.find("\nreply d 127.0.0.1 "), std::string::npos) << c.what << ": " << said;
    }
}

TEST(Helper, WorksWhereNewerSystemCallsFail) {
    // epoll_pwait2 (Linux 5.11) and close_range (5.9) fail on older kernels (ENOSYS) and under
    // some container profiles (EPERM). A descriptor left open for the helper must still be
    // closed, and the helper must still serve.
    char marker[] = "/tmp/echo-inherited-XXXXXX";
    int leaked = mkstemp(marker);  // not close-on-exec: the helper inherits it
    ASSERT_GE(leaked, 0);
    for (const char* error : {"38", "1"}) {  // ENOSYS, EPERM
        HelperPipe helper(
            std::vector<std::string>{DENY_CALLS, error, "epoll_pwait2,close_range", ECHO_HELPER});
        ASSERT_EQ(helper.ReadLine().substr(0, 6), "ready ") << error;
        const std::string fds = "/proc/" + std::to_string(helper.pid()) + "/fd";
        for (const auto& entry : std::filesystem::directory_iterator(fds)) {
            std::error_code ec;
            EXPECT_NE(std::filesystem::read_symlink(entry.path(), ec), marker)
                << "error " << error << ": inherited descriptor " << entry.path().filename();
        }
        helper.Send("echo r 198.18.0.12 1000 fill:32:aa\necho s 198.18.0.20 300 fill:32:aa\n");
        auto start = Clock::now();
        std::string reply = helper.ReadLine();
        EXPECT_EQ(reply.substr(0, 20), "reply r 198.18.0.12 ") << error;
        if (reply.substr(0, 8) == "reply r ") {
            EXPECT_GE(std::stoul(Field(reply, 3)), 25u);
        }
        EXPECT_EQ(helper.ReadLine(), "noreply s") << error;
        // Time-outs still hold to the millisecond's order, waiting with the older call.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500)) << error;
        EXPECT_TRUE(helper.Alive()) << error;
    }
    close(leaked);
    unlink(marker);
}

// The helper dies under calls in flight, killed from outside or by its own system-call
// filter: the calls fail with it (not at their time-out), and the next call starts a new one.
TEST(Helper, CallsInFlightFailWhenTheHelperDiesAndTheNextCallStartsANewOne) {
    struct Case {
        const char* what;
        const char* helper;
        bool byFilter;
    };
    const Case cases[] = {{"SIGKILL", ECHO_HELPER, false}, {"its filter", CONFINED_HELPER, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::ScopedEchoHelperPath path(c.helper);
        ASSERT_TRUE(StartEchoService().ok);
        const int first = EchoHelperProcessId();
        ASSERT_GT(first, 0);
        ASSERT_TRUE(Probe("198.18.4.3").answered);
        std::vector<Outcome> inFlight(5);
        Concurrently(inFlight.size() + 1, [&](size_t i) {
            if (i < inFlight.size()) {
                inFlight[i] = Probe("198.18.0.20", 10000);  // a silent host
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (!c.byFilter) {
                EXPECT_TRUE(SignalProcess(first, SIGKILL));
                return;
            }
            // Payload size 1: confined_helper calls setsockopt(IP_HDRINCL), which is forbidden.
            const uint8_t one = 0;
            IcmpEchoReply reply{};
            EchoHandle handle = IcmpCreateFile();
            EXPECT_EQ(IcmpSendEcho(handle, Addr("198.18.250.250"), &one, 1, &reply, 1000), 0u);
            IcmpCloseHandle(handle);
        });
        for (const auto& o : inFlight) {
            EXPECT_FALSE(o.answered);
            // Failed with the helper, not at their 10 s time-out (the margin is for slow builds).
            EXPECT_LT(o.elapsedMs, 6000);
        }
        EXPECT_TRUE(Probe("198.18.4.3").answered);
        const int second = EchoHelperProcessId();
        EXPECT_GT(second, 0);
        EXPECT_NE(second, first);
        EXPECT_EQ(StatusField(second, "Seccomp"), "2");
    }
}

// The window's end closes the helper's input: a helper with nothing in flight then ends, so
// none outlives the window holding its socket. One with a probe in flight answers it first.
TEST(Helper, EndsWhenItsInputClosesAfterItsLastAnswer) {
    struct Case {
        const char* what;
        const char* request;  // sent before the input closes, if any
        const char* before;   // start of the answer read before closing ("": none)
        const char* after;    // start of the answer read after closing ("": none)
    };
    const Case cases[] = {
        {"idle", "", "", ""},
        {"after an answer", "echo a 198.18.0.10 1000 fill:32:aa\n", "reply a 198.18.0.10 ", ""},
        // 198.18.0.13 answers after 150 ms: the input closes while the probe is in flight.
        {"with a probe in flight", "echo b 198.18.0.13 3000 fill:32:aa\n", "",
         "reply b 198.18.0.13 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperPipe helper(ECHO_HELPER);
        ASSERT_EQ(helper.ReadLine().substr(0, 6), "ready ");
        if (*c.request) helper.Send(c.request);
        const std::string before = c.before, after = c.after;
        if (!before.empty()) {
            EXPECT_EQ(helper.ReadLine().substr(0, before.size()), before);
        }
        helper.CloseInput();
        if (!after.empty()) {
            EXPECT_EQ(helper.ReadLine().substr(0, after.size()), after);
        }
        const std::optional<int> status = helper.WaitFor(10000);
        ASSERT_TRUE(status.has_value()) << "the helper outlived its input";
        EXPECT_TRUE(WIFEXITED(*status)) << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
}

TEST(Helper, LoopbackAnswers) {
    UseHelper(ECHO_HELPER);
    for (const char* host : {"127.0.0.1", "127.0.0.2"}) {
        Outcome o = Probe(host);
        ASSERT_TRUE(o.answered) << host;
        EXPECT_EQ(o.reply.address, Addr(host));
        EXPECT_EQ(o.reply.status, 0u);
        EXPECT_LE(o.reply.roundTripTime, 1u);
    }
}

// The helper as an ordinary user (nobody), copied where that user can run it: without
// capability it can only use datagram sockets, which only the --dgram lab admits.
class Unprivileged : public ::testing::Test {
protected:
    void SetUp() override {
        if (getuid() != 0) SKIP_OR_FAIL("needs root to switch to another user");
        nobody_.emplace(ECHO_HELPER);
        ASSERT_TRUE(nobody_->Ready());
        wrapper_ = nobody_->Path();
    }
    void TearDown() override { UseHelper(ECHO_HELPER); }
    // Gives the copy cap_net_raw+p, as the install step does. Empty on success, else what
    // setcap said.
    std::string GiveCapability() { return nobody_->GiveCapability(); }
    std::optional<support::NobodyHelper> nobody_;
    std::string wrapper_;
};

// The failure is the helper's lack of permission, for the copy that was started: the window
// offers both ways to grant it for that path (the texts are checked in tests/ui/app_test.cpp).
TEST_F(Unprivileged, WithoutCapabilityOnlyTheDatagramLabWorksAndTheFailureIsNoPermission) {
    UseHelper(wrapper_);
    EchoServiceStatus status = StartEchoService();
    if (LabMode() == "dgram") {
        ASSERT_TRUE(status.ok) << DescribeStartFailure(status);
        EXPECT_EQ(status.mode, "dgram");
        EXPECT_TRUE(Probe("198.18.4.3").answered);
        return;
    }
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.failure, EchoStartFailure::kPermission) << DescribeStartFailure(status);
    EXPECT_EQ(status.path, wrapper_);
    EXPECT_NE(status.detail.find("cannot open an ICMP socket"), std::string::npos) << status.detail;
    EXPECT_FALSE(Probe("198.18.4.3").answered);
}

TEST_F(Unprivileged, WithTheFileCapabilityTheHelperWorksAndGivesItUp) {
    if (std::string failed = GiveCapability(); !failed.empty()) SKIP_OR_FAIL(failed);
    UseHelper(wrapper_);
    EchoServiceStatus status = StartEchoService();
    ASSERT_TRUE(status.ok) << DescribeStartFailure(status);
    EXPECT_EQ(status.mode, LabMode() == "dgram" ? "dgram" : "raw");
    int pid = EchoHelperProcessId();
    EXPECT_EQ(StatusField(pid, "CapPrm"), "0000000000000000");
    EXPECT_EQ(StatusField(pid, "CapEff"), "0000000000000000");
    Outcome o = Probe("198.18.4.3");
    ASSERT_TRUE(o.answered);
    EXPECT_GE(o.reply.roundTripTime, 100u);
}

// ---------------------------------------------------------------------------------------------

// The helper's limits hold for whoever runs it: here user nobody with the file capability, as
// any local user could start an installed helper.
class Limits : public Unprivileged {
protected:
    void SetUp() override {
        Unprivileged::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::string failed = GiveCapability(); !failed.empty()) SKIP_OR_FAIL(failed);
    }
};

// A host of the 2048 in 198.18.24.0/21, which all answer at once.
std::string FastHost(size_t i) {
    i %= 2000;
    return "198.18." + std::to_string(24 + i / 256) + "." + std::to_string(i % 256);
}

// Reads `count` answer lines on a thread of its own, so that the helper never waits for us.
class AnswerReader {
public:
    AnswerReader(HelperPipe& helper, size_t count, int timeoutMs)
        : thread_([this, &helper, count, timeoutMs] {
              for (size_t i = 0; i < count; ++i) {
                  std::string line = helper.ReadLine(timeoutMs);
                  if (line == "(nothing)" || line == "(closed)") break;
                  lines_.push_back(std::move(line));
              }
          }) {}
    const std::vector<std::string>& Lines() {
        if (thread_.joinable()) thread_.join();
        return lines_;
    }
    ~AnswerReader() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::vector<std::string> lines_;
    std::thread thread_;
};

TEST_F(Limits, AFloodIsHeldToTheSendRateAndTheRestRefusedAtOnce) {
    // 20,000 requests a second for 3 s, four times the rate, of 1400-byte payloads to hosts that
    // answer at once. Counted on the lab's device: never more than the burst plus the rate.
    constexpr int kBatches = 30, kPerBatch = 2000;
    constexpr double kRate = platform::echo_wire::kMaxSendsPerSecond;
    constexpr double kBurst = platform::echo_wire::kMaxBurst;
    const uint64_t before = LabDevicePacketsSent();
    HelperPipe helper(wrapper_);
    ASSERT_EQ(helper.ReadLine().substr(0, 6), "ready ");
    AnswerReader reader(helper, kBatches * kPerBatch, 10000);
    auto start = Clock::now();
    for (int b = 0; b < kBatches; ++b) {
        std::string lines;
        for (int i = 0; i < kPerBatch; ++i) {
            int n = b * kPerBatch + i;
            lines += "echo f" + std::to_string(n) + " " + FastHost(static_cast<size_t>(n)) +
                     " 2000 fill:1400:aa\n";
        }
        helper.Send(lines);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * (b + 1)));
    }
    const uint64_t sentDuringFlood = LabDevicePacketsSent() - before;
    const double seconds = std::chrono::duration<double>(Clock::now() - helper.started()).count();
    // What waits in the helper once everything is fed, if it only sent at its rate meanwhile.
    const double backlog = kBatches * kPerBatch - (kBurst + kRate * seconds);
    std::printf("flood: %llu requests sent in the first %.2f s (at most %.0f allowed)\n",
                static_cast<unsigned long long>(sentDuringFlood), seconds,
                kBurst + kRate * seconds);
    EXPECT_LE(static_cast<double>(sentDuringFlood), kBurst + kRate * seconds);
    // Not stopped after the burst either: it keeps sending while requests wait. How close it
    // comes to the rate is a figure of bench/echo (README), not a condition here.
    EXPECT_GT(static_cast<double>(sentDuringFlood), kBurst);

    const auto& lines = reader.Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kBatches * kPerBatch));
    std::map<std::string, size_t> kinds;
    std::vector<uint32_t> rtts;
    for (const auto& line : lines) {
        auto [kind, token] = KindAndToken(line);
        ++kinds[kind];
        if (kind == "invalid") {
            ASSERT_EQ(line, "invalid " + token + " too many probes in flight (at most 8192)");
        } else if (kind == "reply") {
            rtts.push_back(static_cast<uint32_t>(std::stoul(Field(line, 3))));
        }
    }
    const uint64_t sent = LabDevicePacketsSent() - before;
    std::printf("flood: %zu replies, %zu refused, %llu requests sent in all\n", kinds["reply"],
                kinds["invalid"], static_cast<unsigned long long>(sent));
    EXPECT_EQ(kinds["reply"] + kinds["invalid"], lines.size());
    // The namespace's own link traffic (an IPv6 router solicitation) may add a packet or two.
    EXPECT_LE(kinds["reply"], sent);
    EXPECT_LE(sent - kinds["reply"], 3u);
    // Refusals need a backlog past the in-flight bound: a feed slowed down (a sanitizer build
    // on a loaded machine took 12 s instead of 3) does not build one, and the next test checks
    // the bound directly.
    if (backlog > platform::echo_wire::kMaxInFlight + 2000) {
        EXPECT_GT(kinds["invalid"], 0u) << "backlog " << backlog;
    } else {
        std::printf("flood: fed too slowly to pass the in-flight bound (backlog %.0f)\n", backlog);
    }
    // Waiting for its turn is not part of a round trip: those waits reach 1.6 s here, while
    // the hosts answer at once. The median's target is bench/echo's (README).
    ASSERT_FALSE(rtts.empty());
    std::sort(rtts.begin(), rtts.end());
    std::printf("flood: round trips median %u ms, 99th percentile %u ms\n", rtts[rtts.size() / 2],
                rtts[rtts.size() * 99 / 100]);
    EXPECT_LT(rtts[rtts.size() / 2], 1000u) << "the wait for a turn was counted in the round trip";
}

TEST_F(Limits, MoreThan8192InFlightAreRefusedAtOnceAndRoomComesBack) {
    HelperPipe helper(wrapper_);
    ASSERT_EQ(helper.ReadLine().substr(0, 6), "ready ");
    constexpr size_t kLimit = platform::echo_wire::kMaxInFlight;
    std::string lines;
    for (size_t i = 0; i < kLimit; ++i) {
        lines += "echo s" + std::to_string(i) + " 198.18.0.20 8000 fill:32:aa\n";
    }
    auto start = Clock::now();
    helper.Send(lines + "echo over 198.18.0.20 8000 fill:32:aa\n");
    // At once: long before the first of the others times out (8 s; the margin is for slow
    // builds on a busy machine).
    EXPECT_EQ(helper.ReadLine(8000), "invalid over too many probes in flight (at most 8192)");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5000));
    size_t noreplies = 0;
    for (size_t i = 0; i < kLimit; ++i) {
        noreplies += KindAndToken(helper.ReadLine(15000)).first == "noreply" ? 1 : 0;
    }
    EXPECT_EQ(noreplies, kLimit);
    helper.Send("echo again 198.18.0.10 1000 fill:32:aa\n");
    EXPECT_EQ(helper.ReadLine().substr(0, 12), "reply again ");
}

// Bursts with Debian's default net.core.rmem_max (212992), which is one for the whole machine:
// ctest runs this group through run-in-lab --rmem-max 212992, which sets it for the run.
class Burst : public Limits {
protected:
    void SetUp() override {
        long limit = 0;
        std::ifstream("/proc/sys/net/core/rmem_max") >> limit;
        if (limit > kDebianDefault) {
            SKIP_OR_FAIL("net.core.rmem_max is " + std::to_string(limit) +
                         ": run through run-in-lab --rmem-max " + std::to_string(kDebianDefault));
        }
        Limits::SetUp();
    }
    static constexpr long kDebianDefault = 212992;
};

TEST_F(Burst, TwoThousandProbesAtOnceToFastHostsLoseNothing) {
    HelperPipe helper(wrapper_);
    std::string greeting = helper.ReadLine();
    ASSERT_EQ(greeting.substr(0, 6), "ready ");
    auto parsed = platform::echo_wire::ParseGreeting(greeting);
    ASSERT_TRUE(parsed) << greeting;
    std::printf("burst: %s\n", greeting.c_str());
    // The kernel doubles what it grants for its own overhead; more is not to be had, so the
    // helper spreads its probes over enough sockets to hold a whole burst's replies.
    EXPECT_LE(parsed->receiveBuffer, 2 * kDebianDefault);
    EXPECT_GE(uint64_t{parsed->receiveBuffer} * parsed->sockets, 3u << 20);
    // The window starts 2000 hosts at once; three such bursts, a second apart.
    for (int round = 0; round < 3; ++round) {
        std::string lines;
        for (size_t i = 0; i < 2000; ++i) {
            lines += "echo b" + std::to_string(round) + "-" + std::to_string(i) + " " +
                     FastHost(i) + " 3000 fill:32:aa\n";
        }
        AnswerReader reader(helper, 2000, 5000);
        helper.Send(lines);
        std::map<std::string, size_t> kinds;
        for (const auto& line : reader.Lines()) ++kinds[KindAndToken(line).first];
        std::printf("burst %d: %zu of 2000 answered\n", round + 1, kinds["reply"]);
        EXPECT_EQ(kinds["reply"], 2000u) << "round " << round;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

TEST_F(Burst, EveryKindOfAnswerIsMatchedOnEachOfTheSockets) {
    HelperPipe helper(wrapper_);
    auto greeting = platform::echo_wire::ParseGreeting(helper.ReadLine());
    ASSERT_TRUE(greeting && greeting->ready);
    ASSERT_GT(greeting->sockets, 1u) << "nothing to show with one socket";
    struct Kind {
        const char* host;
        int timeoutMs;
        const char* answer;  // what follows "<kind> <token>"
    };
    // A reply, two router errors, a reply after a decoy with another identifier (which may be
    // one of our other sockets'), and silence.
    const Kind kinds[] = {{"198.18.0.10", 3000, "reply 198.18.0.10 "},
                          {"198.18.1.1", 3000, "error 198.19.0.1 3 1 "},
                          {"198.18.1.2", 3000, "error 198.19.0.2 11 0 "},
                          {"198.18.2.2", 3000, "reply 198.18.2.2 "},
                          {"198.18.0.20", 500, "noreply"}};
    const size_t sockets = greeting->sockets, count = std::size(kinds);
    // The helper takes its sockets in turn from the first, so probe r * sockets + s goes out
    // on socket s; shifting the kinds by one each round gives every socket every kind.
    std::string lines;
    std::map<std::string, std::string> expected;
    for (size_t round = 0; round < count; ++round) {
        for (size_t socket = 0; socket < sockets; ++socket) {
            const Kind& kind = kinds[(round + socket) % count];
            std::string token = "r" + std::to_string(round) + "s" + std::to_string(socket);
            lines += "echo " + token + " " + kind.host + " " + std::to_string(kind.timeoutMs) +
                     " fill:32:aa\n";
            std::string answer = kind.answer;
            size_t space = answer.find(' ');
            expected[token] = answer.substr(0, space) + " " + token +
                              (space == std::string::npos ? "" : answer.substr(space));
        }
    }
    AnswerReader reader(helper, expected.size(), 5000);
    helper.Send(lines);
    const auto& answers = reader.Lines();
    ASSERT_EQ(answers.size(), expected.size());
    for (const auto& line : answers) {
        auto it = expected.find(KindAndToken(line).second);
        ASSERT_NE(it, expected.end()) << line;
        EXPECT_EQ(line.substr(0, it->second.size()), it->second) << line;
        expected.erase(it);
    }
}

// ---------------------------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the helper's filter then forbids only what reaches further
#else
constexpr bool kSanitized = false;
#endif

TEST(Confined, AForbiddenSystemCallKillsTheHelper) {
    // confined_helper makes the call its request's payload size names.
    struct Case {
        int size;
        const char* call;
        bool whenSanitized;  // also forbidden in a sanitizer build, whose runtime needs the rest
    };
    const Case calls[] = {
        {1, "setsockopt(IP_HDRINCL)", true},
        {2, "execve", true},
        {3, "socket", true},
        {4, "openat", false},
        {5, "mmap(PROT_EXEC)", true},
        {6, "ptrace", false},
        {7, "prctl", false},
        {8, "sendto on standard output", false},
        {9, "sendto with a flag on the ICMP socket", true},
        {10, "setsockopt(IP_TTL) on another descriptor", false},
        {11, "setsockopt(IP_TOS) on the ICMP socket", true},
    };
    for (const auto& [size, call, whenSanitized] : calls) {
        if (kSanitized && !whenSanitized) continue;
        HelperPipe helper(CONFINED_HELPER);
        ASSERT_EQ(helper.ReadLine().substr(0, 6), "ready ") << call;
        EXPECT_EQ(StatusField(helper.pid(), "Seccomp"), "2");
        helper.Send("echo ok 198.18.0.10 1000 fill:32:aa\n");
        EXPECT_EQ(helper.ReadLine().substr(0, 9), "reply ok ") << call;
        helper.Send("echo x 198.18.250.250 1000 fill:" + std::to_string(size) + ":00\n");
        helper.CloseInput();  // a helper that survives then ends after its answer
        int status = helper.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << call << ": exit status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSYS) << call;
    }
}

// With Debian's receive buffer limit the helper holds several sockets (the Burst group).
TEST_F(Burst, SendingWorksOnEverySocketUnderTheFilter) {
    // The filter allows sendto only on the ICMP sockets and only without flags: each of the
    // sockets must still carry its probes, in turn.
    HelperPipe helper(wrapper_);
    auto greeting = platform::echo_wire::ParseGreeting(helper.ReadLine());
    ASSERT_TRUE(greeting && greeting->ready);
    ASSERT_GT(greeting->sockets, 1u) << "nothing to show with one socket";
    EXPECT_EQ(StatusField(helper.pid(), "Seccomp"), "2");
    const size_t probes = 3 * greeting->sockets;
    std::string lines;
    for (size_t i = 0; i < probes; ++i) {
        lines += "echo p" + std::to_string(i) + " 198.18.0.10 2000 fill:32:aa\n";
    }
    helper.Send(lines);
    size_t replies = 0;
    for (size_t i = 0; i < probes; ++i) {
        replies += KindAndToken(helper.ReadLine()).first == "reply" ? 1 : 0;
    }
    std::printf("confined: %zu of %zu probes over %u sockets answered\n", replies, probes,
                greeting->sockets);
    EXPECT_EQ(replies, probes);
    EXPECT_TRUE(helper.Alive());
}

TEST(Confined, TheTtlOfItsOwnSocketIsAllTheFilterLetsItSet) {
    // A route trace's probes set IP_TTL on the ICMP socket: that, and only that, is allowed
    // (the forbidden neighbours are in the test above). The helper lives on and answers.
    HelperPipe helper(CONFINED_HELPER);
    ASSERT_EQ(helper.ReadLine().substr(0, 6), "ready ");
    helper.Send("echo x 198.18.250.250 300 fill:12:00\n");
    EXPECT_EQ(helper.ReadLine(), "noreply x");
    helper.Send("echo t 198.18.1.2 1000 fill:32:aa ttl=3\n");
    EXPECT_EQ(helper.ReadLine().substr(0, 8), "error t ");
    helper.Send("echo ok 198.18.0.10 1000 fill:32:aa\n");
    EXPECT_EQ(helper.ReadLine().substr(0, 9), "reply ok ");
    EXPECT_EQ(StatusField(helper.pid(), "Seccomp"), "2");
}

// ---------------------------------------------------------------------------------------------

TEST(Wraparound, AReply40SecondsLateAfter65536OtherProbesIsNotTakenForANewProbe) {
    // 198.18.5.1 answers after 40 s. Its first probe times out after 1 s; then 131,071 probes
    // to other hosts, so that one counter shared by all addresses would hand the next probe to
    // 198.18.5.1 the same sequence number again; that probe goes out at 38 s and would take
    // the first probe's reply at 40 s for its own (a 2 s round trip). It must time out.
    HelperPipe helper(ECHO_HELPER);
    ASSERT_EQ(helper.ReadLine().substr(0, 6), "ready ");
    auto start = Clock::now();
    helper.Send("echo late 198.18.5.1 1000 fill:32:aa\n");
    // Over before the others start, so that its number is free when a shared counter
    // comes round.
    ASSERT_EQ(helper.ReadLine(), "noreply late");
    constexpr size_t kOthers = 2 * 65536 - 1, kBatch = 2000;
    std::map<std::string, size_t> kinds;
    size_t answered = 0;
    auto readOne = [&] {
        std::string line = helper.ReadLine(10000);
        if (line.substr(0, 1) == "(") return false;
        ++kinds[KindAndToken(line).first];
        ++answered;
        return true;
    };
    for (size_t done = 0; done < kOthers;) {
        size_t n = std::min(kBatch, kOthers - done);
        std::string lines;
        for (size_t i = 0; i < n; ++i) {
            lines += "echo o" + std::to_string(done + i) + " " + FastHost(done + i) +
                     " 3000 fill:32:aa\n";
        }
        helper.Send(lines);
        done += n;
        while (answered + kBatch < done) ASSERT_TRUE(readOne()) << "after " << done << " probes";
    }
    while (answered < kOthers) ASSERT_TRUE(readOne());
    auto othersDone = Clock::now() - start;
    std::printf("wrap-around: %zu other probes answered in %.1f s\n", kinds["reply"],
                std::chrono::duration<double>(othersDone).count());
    EXPECT_EQ(kinds["reply"], kOthers);
    ASSERT_LT(othersDone, std::chrono::seconds(37)) << "too slow to test the late reply";

    std::this_thread::sleep_until(start + std::chrono::seconds(38));
    helper.Send("echo new 198.18.5.1 5000 fill:32:aa\n");
    EXPECT_EQ(helper.ReadLine(8000), "noreply new");
}

}  // namespace

int main(int argc, char** argv) {
    return support::RunLabTests(argc, argv, "lab_echo_test", [] {
        SetEchoHelperPath(ECHO_HELPER);
        return 0;
    });
}
