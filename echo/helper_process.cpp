/*
 * Starts the helper program over a Unix stream socket pair and admits it only when its first line
 * parses as a ready greeting of the expected protocol version. StartHelperProcess creates the
 * pair, spawns the program with the child's end as its standard input and output, opens a process
 * descriptor and reads the greeting through ReadGreeting. A refused helper is killed and reaped by
 * KillAndReap, and NoteRefusal records why. On success the caller receives the pid, the pidfd, our
 * end of the socket and any bytes read past the greeting.
 */
#include "echo/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "echo/echo_wire.h"

namespace platform::echo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartTimeoutMs = 5000;

// Reads the helper's first line, waiting at most kStartTimeoutMs. Keeps what follows it.
bool ReadGreeting(int fd, std::string& line, std::string& rest) {
    // The deadline is fixed once, so the whole greeting, however many reads it takes, must arrive
    // within kStartTimeoutMs.
    auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    std::string buffer;
    while (true) {
        size_t nl = buffer.find('\n');
        if (nl != std::string::npos) {
            line = buffer.substr(0, nl);
            // Bytes that arrived in the same read after the newline are kept, so the reader that
            // takes over later does not lose them.
            rest = buffer.substr(nl + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast truncates to milliseconds, so with under 1 ms left this fails instead of
        // polling with a zero timeout.
        if (left.count() <= 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char chunk[1024];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the helper closed its end before writing a whole line.
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Starts `path` with `childFd` as its standard input and output: 0 with `pid` set, or
// posix_spawn's error number.
int Spawn(const std::string& path, int childFd, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childFd, STDOUT_FILENO);
    // Descriptors from 3 upward are closed in the child, so besides the socket on 0 and 1 it keeps
    // only descriptor 2.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Every signal is reset to its default action and the mask is cleared, so the child does not
    // inherit ignored or blocked signals.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    char* envp[] = {nullptr};
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

void KillAndReap(pid_t pid, int pidfd) {
    if (pidfd >= 0) {
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        // The descriptor is closed here because the helper's connection never receives it.
        close(pidfd);
    } else {
        kill(pid, SIGKILL);
    }
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Why a helper that did not greet as expected is refused.
void NoteRefusal(bool got, const std::string& line,
                 const std::optional<echo_wire::Greeting>& greeting, EchoServiceStatus& status) {
    if (!got) {
        status.failure = EchoStartFailure::kSilent;
    } else if (!greeting) {
        status.failure = EchoStartFailure::kGarbled;
        status.detail = echo_wire::OneLine(line);
    } else if (greeting->ready) {
        status.failure = EchoStartFailure::kOtherVersion;
        status.detail = std::to_string(greeting->protocol);
    } else {
        status.failure = greeting->failCode == "permission"    ? EchoStartFailure::kPermission
                         : greeting->failCode == "unsupported" ? EchoStartFailure::kUnsupported
                                                               : EchoStartFailure::kError;
        status.detail = greeting->reason;
    }
}

}  // namespace

std::optional<StartedHelper> StartHelperProcess(const std::string& path,
                                                EchoServiceStatus& status) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        status.failure = EchoStartFailure::kSystem;
        status.detail = std::strerror(errno);
        return std::nullopt;
    }
    // dup2 onto itself would leave close-on-exec set, so keep the child's end above 2.
    if (sv[1] < 3) {
        int moved = fcntl(sv[1], F_DUPFD_CLOEXEC, 3);
        close(sv[1]);
        sv[1] = moved;
    }
    pid_t pid = -1;
    int rc = Spawn(path, sv[1], pid);
    // The parent drops the child's end at once, so that reads on sv[0] return end of file once the
    // child exits.
    close(sv[1]);
    if (rc != 0) {
        close(sv[0]);
        status.failure = EchoStartFailure::kCannotRun;
        status.detail = std::strerror(rc);
        return std::nullopt;
    }
    // The result is -1 when the kernel has no pidfd_open, and killing then falls back to the pid.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    // A caller blocked on a full pipe to a stuck helper must get its failure, not hang.
    timeval sendTimeout{5, 0};
    setsockopt(sv[0], SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);

    std::string line, rest;
    bool got = ReadGreeting(sv[0], line, rest);
    auto greeting = got ? echo_wire::ParseGreeting(line) : std::nullopt;
    // A helper of another version may read or answer lines differently: refuse it whole.
    if (!greeting || !greeting->ready || greeting->protocol != echo_wire::kProtocolVersion) {
        KillAndReap(pid, pidfd);
        close(sv[0]);
        NoteRefusal(got, line, greeting, status);
        return std::nullopt;
    }
    return StartedHelper{
        pid, pidfd, sv[0], greeting->mode, greeting->receiveBuffer, std::move(rest)};
}

}  // namespace platform::echo
