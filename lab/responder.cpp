// The lab's simulated hosts: reads IPv4 packets from a TUN device and writes back what the
// config says, each at its own time. Meant to run inside a network namespace (lab/run-in-lab).
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <queue>
#include <sstream>
#include <string>

#include "responder_behaviour.h"

namespace {

// Set by the SIGTERM/SIGINT handler and checked at the top of each loop pass. The handler is
// installed without SA_RESTART, so a signal interrupts epoll_wait and is noticed at once.
volatile sig_atomic_t stopRequested = 0;
void OnStop(int) { stopRequested = 1; }

// Uses the same monotonic clock as the timerfd, so due times can be armed directly as absolute
// timer values.
int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

struct Due {
    int64_t atNs;
    uint64_t order;  // keeps packets due at the same moment in the order they were planned
    std::vector<uint8_t> packet;
    // This ordering makes the std::greater priority queue keep the earliest packet on top, and on
    // a tie the one planned first.
    bool operator>(const Due& o) const { return atNs != o.atNs ? atNs > o.atNs : order > o.order; }
};

int Usage() {
    std::fprintf(stderr,
                 "usage: lab-responder --tun NAME --config FILE [--max-seconds N]\n"
                 "Answers ICMP echo requests on the TUN device as FILE says; prints \"ready\"\n"
                 "once attached and ends on SIGTERM, when its parent ends, or after N seconds.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string tunName, configPath;
    long maxSeconds = 3600;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every option takes a value, so an option in last position is a usage error.
        if (i + 1 >= argc) return Usage();
        if (arg == "--tun") {
            tunName = argv[++i];
        } else if (arg == "--config") {
            configPath = argv[++i];
        } else if (arg == "--max-seconds") {
            // strtol gives 0 for text it cannot read, and the check below refuses 0.
            maxSeconds = std::strtol(argv[++i], nullptr, 10);
        } else {
            return Usage();
        }
    }
    // IFNAMSIZ counts the terminating null, so a name can be at most IFNAMSIZ-1 characters long.
    if (tunName.empty() || configPath.empty() || tunName.size() >= IFNAMSIZ || maxSeconds <= 0) {
        return Usage();
    }
    // Never outlive the run that started us.
    pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before the death signal was set, that signal will never come. A changed
    // parent pid shows this case.
    if (getppid() != parent) return 1;
    // A timer slack of 1 ns keeps wake-ups close to the planned delays.
    prctl(PR_SET_TIMERSLACK, 1);

    std::ifstream file(configPath);
    if (!file) {
        std::fprintf(stderr, "lab-responder: cannot read %s\n", configPath.c_str());
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    auto config = lab::LabConfig::Parse(text.str(), error);
    if (!config) {
        std::fprintf(stderr, "lab-responder: %s: %s\n", configPath.c_str(), error.c_str());
        return 1;
    }
    lab::Responder responder(std::move(*config));

    // Non-blocking, so the read loop below can drain every queued packet and stop when read fails.
    int tun = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (tun < 0) {
        std::fprintf(stderr, "lab-responder: /dev/net/tun: %s\n", std::strerror(errno));
        return 1;
    }
    ifreq ifr{};
    // With IFF_NO_PI, reads and writes carry bare IP packets without the packet-information
    // prefix.
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, tunName.c_str(), IFNAMSIZ - 1);
    if (ioctl(tun, TUNSETIFF, &ifr) != 0) {
        std::fprintf(stderr, "lab-responder: attaching %s: %s\n", tunName.c_str(),
                     std::strerror(errno));
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = tun;
    epoll_ctl(epoll, EPOLL_CTL_ADD, tun, &ev);
    ev.data.fd = timer;
    epoll_ctl(epoll, EPOLL_CTL_ADD, timer, &ev);

    // Printed only after the config has parsed and the TUN device is attached, so whoever waits
    // for it can start sending.
    std::printf("ready\n");
    std::fflush(stdout);

    std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
    uint64_t order = 0, received = 0, sent = 0;
    int64_t endNs = NowNs() + maxSeconds * 1000000000LL;
    // 65536 bytes hold the largest possible IPv4 packet.
    std::vector<uint8_t> buffer(65536);
    // Writes and pops every packet whose time has come. A failed or short write still removes the
    // packet; it is just not counted as sent.
    auto sendDue = [&](int64_t now) {
        while (!due.empty() && due.top().atNs <= now) {
            const auto& p = due.top().packet;
            if (write(tun, p.data(), p.size()) == static_cast<ssize_t>(p.size())) ++sent;
            due.pop();
        }
    };
    while (!stopRequested && NowNs() < endNs) {
        itimerspec arm{};
        // An all-zero itimerspec disarms the timer. With nothing due, only the 1 s epoll timeout
        // wakes the loop, and that timeout also limits how late the end time is noticed.
        if (!due.empty()) {
            arm.it_value.tv_sec = due.top().atNs / 1000000000;
            arm.it_value.tv_nsec = due.top().atNs % 1000000000;
        }
        timerfd_settime(timer, TFD_TIMER_ABSTIME, &arm, nullptr);
        epoll_event events[4];
        int n = epoll_wait(epoll, events, 4, 1000);
        // On EINTR, n is negative, so the event loop runs zero times. The pass then goes on to
        // sending, and the while condition checks stopRequested.
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == timer) {
                uint64_t ticks;
                // Reading the expiry count clears the timerfd's readiness. The due packets are
                // sent at the end of the pass.
                [[maybe_unused]] ssize_t r = read(timer, &ticks, sizeof ticks);
                continue;
            }
            // One epoll event can stand for several packets, so reads continue until the device is
            // empty (read fails) or read returns 0.
            while (true) {
                ssize_t len = read(tun, buffer.data(), buffer.size());
                if (len <= 0) break;
                int64_t now = NowNs();
                ++received;
                auto plan = responder.Handle(std::span(buffer.data(), static_cast<size_t>(len)));
                for (auto& out : plan)
                    due.push({now + out.delayNs, order++, std::move(out.packet)});
                sendDue(now);  // no delay means now, not after the next wake-up
            }
        }
        // Catches packets the timer woke the loop for, and any that fell due during the reads.
        sendDue(NowNs());
    }
    std::fprintf(stderr, "lab-responder: %llu packets in, %llu out\n",
                 static_cast<unsigned long long>(received), static_cast<unsigned long long>(sent));
    return 0;
}
