#include "service.h"

#include <dirent.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "echo/echo_wire.h"
#include "icmp_socket.h"
#include "syscall_filter.h"

namespace echohelper {
namespace {

void WriteLine(const std::string& text) {
    std::string line = text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

uint64_t Seed() {
    uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != sizeof seed) {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        seed = static_cast<uint64_t>(ts.tv_nsec) ^ static_cast<uint64_t>(getpid()) << 32;
    }
    return seed;
}

std::string FailGreeting(std::string code, std::string reason) {
    platform::echo_wire::Greeting fail;
    fail.failCode = std::move(code);
    fail.reason = std::move(reason);
    return platform::echo_wire::FormatGreeting(fail);
}

// Closes every descriptor above 2. close_range is missing before Linux 5.9 and refused by some
// container profiles: then each open one is closed as /proc lists it, or every possible one.
void CloseInherited() {
    if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
    std::vector<int> open;
    if (DIR* dir = opendir("/proc/self/fd")) {
        int own = dirfd(dir);
        while (dirent* entry = readdir(dir)) {
            int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != own) open.push_back(fd);
        }
        closedir(dir);
        for (int fd : open) close(fd);
        return;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    for (rlim_t fd = 3; fd < limit.rlim_cur; ++fd) close(static_cast<int>(fd));
}

// Requests are waited for with epoll, which refuses a regular file or /dev/null (EPERM); such
// input would leave the helper waiting for ever, so it is refused at once.
std::string UnpollableInput() {
    int probe = epoll_create1(EPOLL_CLOEXEC);
    if (probe < 0) return {};
    epoll_event ev{};
    ev.events = EPOLLIN;
    int rc = epoll_ctl(probe, EPOLL_CTL_ADD, STDIN_FILENO, &ev);
    int error = errno;
    close(probe);
    return rc == 0 ? std::string() : std::strerror(error);
}

}  // namespace

int RunHelper(Engine::RequestHook hook) {
    using platform::echo_wire::FormatGreeting;
    using platform::echo_wire::Greeting;
    // A parent that goes away must not kill us mid-write; EPIPE ends the loop instead.
    signal(SIGPIPE, SIG_IGN);
    // Nothing but the two standard streams (and stderr for the record) is ours to use.
    CloseInherited();
    if (std::string why = UnpollableInput(); !why.empty()) {
        std::fprintf(stderr,
                     "echohelper: standard input cannot be waited on (%s); give it a pipe, a "
                     "socket or a terminal\n",
                     why.c_str());
        return 2;
    }

    IcmpSocket first = OpenIcmpSocket();
    if (first.fd < 0) {
        DropPrivileges();
        WriteLine(FailGreeting(first.failCode, first.reason));
        return 3;
    }
    std::vector<IcmpSocket> sockets{std::move(first)};
    AddBurstSockets(sockets);
    std::string dropped = DropPrivileges();
    if (!dropped.empty()) {
        WriteLine(FailGreeting("error", "cannot drop privileges: " + dropped));
        return 3;
    }
    std::vector<int> icmpFds;
    for (const auto& s : sockets) icmpFds.push_back(s.fd);
    Greeting ready;
    ready.ready = true;
    ready.mode = sockets.front().kind == SocketKind::kRaw ? "raw" : "dgram";
    ready.receiveBuffer = static_cast<uint32_t>(sockets.front().receiveBuffer);
    ready.sockets = static_cast<uint32_t>(sockets.size());
    Engine engine(std::move(sockets), STDIN_FILENO, STDOUT_FILENO, Seed(), std::move(hook));
    std::string confined = InstallSyscallFilter(icmpFds);
    if (!confined.empty()) {
        WriteLine(FailGreeting("error", "cannot confine: " + confined));
        return 3;
    }
    WriteLine(FormatGreeting(ready));
    return engine.Run();
}

}  // namespace echohelper
