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
#include <optional>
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

std::string FailGreeting(const Failure<StartFailure>& failure, const char* step = "") {
    platform::echo_wire::Greeting fail;
    fail.failCode = GreetingCode(failure.kind);
    fail.reason = step + failure.cause;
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
// Nothing when it can be waited on (or when that cannot be told), else why not.
std::optional<std::string> UnpollableInput() {
    int probe = epoll_create1(EPOLL_CLOEXEC);
    if (probe < 0) return std::nullopt;
    epoll_event ev{};
    ev.events = EPOLLIN;
    int rc = epoll_ctl(probe, EPOLL_CTL_ADD, STDIN_FILENO, &ev);
    int error = errno;
    close(probe);
    if (rc == 0) return std::nullopt;
    return std::strerror(error);
}

}  // namespace

int RunHelper(Engine::RequestHook hook) {
    using platform::echo_wire::FormatGreeting;
    using platform::echo_wire::Greeting;
    // A parent that goes away must not kill us mid-write; EPIPE ends the loop instead.
    signal(SIGPIPE, SIG_IGN);
    // Nothing but the two standard streams (and stderr for the record) is ours to use.
    CloseInherited();
    if (std::optional<std::string> why = UnpollableInput()) {
        std::fprintf(stderr,
                     "echohelper: standard input cannot be waited on (%s); give it a pipe, a "
                     "socket or a terminal\n",
                     why->c_str());
        return 2;
    }

    IcmpSocket first = OpenIcmpSocket();
    if (first.fd < 0) {
        // Nothing is held that could be dropped wrongly; a failure here changes nothing.
        (void)DropPrivileges();
        WriteLine(FailGreeting(first.failure));
        return 3;
    }
    std::vector<IcmpSocket> sockets{std::move(first)};
    AddBurstSockets(sockets);
    if (StartOutcome dropped = DropPrivileges()) {
        WriteLine(FailGreeting(*dropped, "cannot drop privileges: "));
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
    if (StartOutcome confined = InstallSyscallFilter(icmpFds)) {
        WriteLine(FailGreeting(*confined, "cannot confine: "));
        return 3;
    }
    WriteLine(FormatGreeting(ready));
    return engine.Run();
}

}  // namespace echohelper
