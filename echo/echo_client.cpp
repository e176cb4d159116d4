// Client side of the echo service: one helper process per program, shared by every handle.
// Callers write requests under a lock and sleep on their own semaphore; one reader thread hands
// each answer to the caller whose token it carries.
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "echo/echo_service.h"
#include "echo/echo_wire.h"

namespace platform {

struct EchoClient {
    int unused = 0;
};

namespace {

using echo_wire::Answer;
using echo_wire::AnswerKind;
using Clock = std::chrono::steady_clock;

constexpr int kStartTimeoutMs = 5000;
// How long past its own time-out a call waits before it takes the helper for hung.
constexpr auto kAnswerGrace = std::chrono::milliseconds(3000);
// The reader lets answers gather for kGather while reads come less than kGatherBelow apart
// (not counting its own wait).
constexpr auto kGather = std::chrono::milliseconds(2);
// Request lines up to this length are written without taking turns (far below a socket
// buffer; ours are under 100 bytes).
constexpr size_t kWholeWrite = 1024;
constexpr auto kGatherBelow = std::chrono::milliseconds(4);
// After a failed start, sends fail at once for this long instead of starting helpers in a loop.
constexpr auto kRestartPause = std::chrono::seconds(1);
// Helpers that end in a row without answering anything (one the kernel or a container's
// profile stops right after its greeting): the second waits kRestartPause, each further one
// twice as long as the one before, up to this.
constexpr auto kLongestRestartPause = std::chrono::seconds(60);

// Whoever takes a call out of the pending calls owns its outcome and posts `ready` once, after the
// lock is released, so the woken caller does not block again on that lock. A caller that
// finds its call already taken out waits for that post before its call goes out of scope.
struct Call {
    sem_t ready;
    // The semaphore already orders the outcome before the wake-up; the flag says so in a form
    // ThreadSanitizer sees, since it does not follow sem_clockwait.
    std::atomic<bool> posted{false};
    bool answered = false;
    Answer answer;
    Call() { sem_init(&ready, 0, 0); }
    ~Call() { sem_destroy(&ready); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // False when `deadline` (monotonic) passed first.
    bool WaitUntil(const timespec& deadline) {
        while (sem_clockwait(&ready, CLOCK_MONOTONIC, &deadline) != 0) {
            if (errno != EINTR) return false;
        }
        return posted.load(std::memory_order_acquire);
    }
    void Wait() {
        while (sem_wait(&ready) != 0) {
        }
        posted.load(std::memory_order_acquire);
    }
    void Post() {
        posted.store(true, std::memory_order_release);
        sem_post(&ready);
    }
};

timespec MonotonicAfter(std::chrono::milliseconds span) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t ns = int64_t{now.tv_nsec} + int64_t{span.count() % 1000} * 1000000;
    return {now.tv_sec + static_cast<time_t>(span.count() / 1000 + ns / 1000000000),
            static_cast<long>(ns % 1000000000)};
}

class Helper {
public:
    Helper(pid_t pid, int pidfd, int fd, std::string mode)
        : pid_(pid), pidfd_(pidfd), fd_(fd), mode_(std::move(mode)) {}
    ~Helper() {
        close(fd_);
        if (pidfd_ >= 0) close(pidfd_);
    }

    pid_t pid() const { return pid_; }
    const std::string& mode() const { return mode_; }

    bool Alive() const { return !dead_.load(std::memory_order_acquire); }
    // Whether it ever answered a request: a helper that ends without doing so failed to work.
    bool AnsweredAny() const { return answered_.load(std::memory_order_relaxed); }

    // Sends one request and waits for its answer. False for no answer of any kind.
    bool Echo(const std::string& token, const std::string& line, uint32_t timeoutMs,
              Answer& answer) {
        Call call;
        {
            Shard& shard = ShardOf(token);
            std::lock_guard lock(shard.mutex);
            if (dead_) return false;
            shard.calls.emplace(token, &call);
        }
        if (!Send(line)) {
            Kill();
            if (!Withdraw(token)) call.Wait();
            return false;
        }
        if (!call.WaitUntil(MonotonicAfter(std::chrono::milliseconds(timeoutMs) + kAnswerGrace))) {
            if (Withdraw(token)) {
                Kill();  // a helper that misses its own deadline is of no further use
                return false;
            }
            call.Wait();  // its answer is being handed over right now
        }
        if (!call.answered) return false;
        answer = std::move(call.answer);
        return true;
    }

    void Kill() {
        MarkDead();  // at once, so that no new call is handed to this helper
        if (pidfd_ >= 0) {
            syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
        } else {
            std::lock_guard lock(reapMutex_);
            if (!reaped_) kill(pid_, SIGKILL);
        }
        // Wakes the reader, which then reaps the process.
        shutdown(fd_, SHUT_RDWR);
    }

    // Runs on its own thread until the helper's output ends.
    void ReadAnswers(std::string buffer) {
        char chunk[16384];
        // When the last two reads were close together, answers are coming in quickly.
        bool quick = false;
        auto lastRead = Clock::now();
        while (true) {
            size_t start = 0, nl;
            while ((nl = buffer.find('\n', start)) != std::string::npos) {
                Deliver(std::string_view(buffer).substr(start, nl - start));
                start = nl + 1;
            }
            buffer.erase(0, start);
            // Answers coming in close together are let gather for a moment, so that one
            // wake-up of this thread takes several. Round trips are timed by the helper, so the
            // wait only delays the callers' wake-up, by at most kGather.
            if (quick) std::this_thread::sleep_for(kGather);
            ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            const auto now = Clock::now();
            quick = now - lastRead < kGatherBelow + (quick ? kGather : Clock::duration::zero());
            lastRead = now;
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        Kill();
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(reapMutex_);
        reaped_ = true;
    }

private:
    bool Send(const std::string& line) {
        // A short line goes out in one piece: the kernel queues a write to a local stream
        // socket that fits in one buffer whole or not at all, so callers need not take turns.
        // Workers would otherwise queue on a lock held across a system call that wakes the
        // helper.
        if (line.size() <= kWholeWrite) {
            ssize_t n;
            do {
                n = send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
            } while (n < 0 && errno == EINTR);
            return n == static_cast<ssize_t>(line.size());
        }
        std::lock_guard lock(writeMutex_);
        size_t done = 0;
        while (done < line.size()) {
            ssize_t n = send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Fails every call in flight; later calls fail at once.
    void MarkDead() {
        std::vector<Call*> failed;
        // Set before the shards are visited: a call entered after its shard was emptied
        // sees it and fails at once.
        dead_.store(true, std::memory_order_seq_cst);
        for (Shard& shard : shards_) {
            std::lock_guard lock(shard.mutex);
            for (auto& [token, call] : shard.calls) failed.push_back(call);
            shard.calls.clear();
        }
        for (Call* call : failed) call->Post();
    }

    // True when the call was still pending, so nobody else will post it.
    bool Withdraw(const std::string& token) {
        Shard& shard = ShardOf(token);
        std::lock_guard lock(shard.mutex);
        return shard.calls.erase(token) > 0;
    }

    void Deliver(std::string_view line) {
        auto answer = echo_wire::ParseAnswer(line);
        if (!answer) return;
        answered_.store(true, std::memory_order_relaxed);
        Call* call;
        {
            Shard& shard = ShardOf(answer->token);
            std::lock_guard lock(shard.mutex);
            auto it = shard.calls.find(answer->token);
            if (it == shard.calls.end()) return;
            call = it->second;
            shard.calls.erase(it);
        }
        call->answer = std::move(*answer);
        call->answered = true;
        call->Post();
    }

    const pid_t pid_;
    const int pidfd_;
    const int fd_;  // closed only when the last user is gone, so it is never reused under us
    const std::string mode_;
    // Calls waiting for their answers, spread by token over shards of their own lock, so that
    // thousands of callers and the reader seldom wait for each other.
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Call*> calls;
    };
    static constexpr size_t kShards = 32;
    Shard& ShardOf(const std::string& token) {
        return shards_[std::hash<std::string>{}(token) % kShards];
    }

    std::mutex writeMutex_;  // long lines go out one at a time
    std::array<Shard, kShards> shards_;
    std::atomic<bool> dead_{false};
    std::atomic<bool> answered_{false};
    std::mutex reapMutex_;  // guards reaped_
    bool reaped_ = false;
};

struct Service {
    // Guards the fields below; shared to fetch the running helper on every echo, exclusive
    // while a helper starts.
    std::shared_mutex mutex;
    std::string pathOverride;
    std::shared_ptr<Helper> helper;
    bool failedBefore = false;
    Clock::time_point lastFailure;
    // Whether the current outage has been reported; cleared when a helper starts, or, after
    // helpers that ended without answering, when one has answered.
    bool outageReported = false;
    std::string helperPath;  // of the running helper
    int quickDeaths = 0;     // helpers in a row that ended without answering anything
    Clock::time_point lastQuickDeath;
    std::atomic<uint64_t> nextToken{1};
    std::mutex handlerMutex;  // guards outageHandler
    EchoOutageHandler outageHandler;
};

thread_local EchoFailure lastFailure = EchoFailure::kNone;

// The result of an echo call, with the reason for a 0 kept for IcmpLastFailure.
uint32_t Outcome(EchoFailure failure) {
    lastFailure = failure;
    return failure == EchoFailure::kNone ? 1 : 0;
}

// Never destroyed: worker threads may still call in while the process exits.
Service& TheService() {
    static Service* service = new Service;
    return *service;
}

bool IsExecutable(const std::string& path) {
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> Candidates(const std::string& pathOverride) {
    if (!pathOverride.empty()) return {pathOverride};
    std::vector<std::string> out;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<size_t>(n));
        dir.erase(dir.rfind('/') + 1);
        out.push_back(dir + "echohelper");
    }
    // No build-tree path: an installed program must never start a helper from there.
    out.push_back(ECHO_HELPER_INSTALL_PATH);
    return out;
}

// Reads the helper's first line, waiting at most kStartTimeoutMs. Keeps what follows it.
bool ReadGreeting(int fd, std::string& line, std::string& rest) {
    auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    std::string buffer;
    while (true) {
        size_t nl = buffer.find('\n');
        if (nl != std::string::npos) {
            line = buffer.substr(0, nl);
            rest = buffer.substr(nl + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        int r = poll(&pfd, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char chunk[1024];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Starts the helper at `path` with one end of a socket pair as its standard input and output
// and nothing else inherited, then waits for its greeting.
std::shared_ptr<Helper> Spawn(const std::string& path, EchoServiceStatus& status) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        status.failure = EchoStartFailure::kSystem;
        status.detail = std::strerror(errno);
        return nullptr;
    }
    // dup2 onto itself would leave close-on-exec set, so keep the child's end above 2.
    if (sv[1] < 3) {
        int moved = fcntl(sv[1], F_DUPFD_CLOEXEC, 3);
        close(sv[1]);
        sv[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(sv[1]);
    if (rc != 0) {
        close(sv[0]);
        status.failure = EchoStartFailure::kCannotRun;
        status.detail = std::strerror(rc);
        return nullptr;
    }
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    // A caller blocked on a full pipe to a stuck helper must get its failure, not hang.
    timeval sendTimeout{5, 0};
    setsockopt(sv[0], SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);

    std::string line, rest;
    bool got = ReadGreeting(sv[0], line, rest);
    auto greeting = got ? echo_wire::ParseGreeting(line) : std::nullopt;
    // A helper of another version may read or answer lines differently: refuse it whole.
    bool otherVersion =
        greeting && greeting->ready && greeting->protocol != echo_wire::kProtocolVersion;
    if (!greeting || !greeting->ready || otherVersion) {
        if (pidfd >= 0) {
            syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            close(pidfd);
        } else {
            kill(pid, SIGKILL);
        }
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        close(sv[0]);
        if (!got) {
            status.failure = EchoStartFailure::kSilent;
        } else if (!greeting) {
            status.failure = EchoStartFailure::kGarbled;
            status.detail = echo_wire::OneLine(line);
        } else if (otherVersion) {
            status.failure = EchoStartFailure::kOtherVersion;
            status.detail = std::to_string(greeting->protocol);
        } else {
            status.failure = greeting->failCode == "permission"    ? EchoStartFailure::kPermission
                             : greeting->failCode == "unsupported" ? EchoStartFailure::kUnsupported
                                                                   : EchoStartFailure::kError;
            status.detail = greeting->reason;
        }
        return nullptr;
    }
    auto helper = std::make_shared<Helper>(pid, pidfd, sv[0], greeting->mode);
    std::thread([helper, rest]() mutable { helper->ReadAnswers(std::move(rest)); }).detach();
    status.ok = true;
    status.mode = greeting->mode;
    status.receiveBuffer = greeting->receiveBuffer;
    return helper;
}

// Starts a helper, under the service's exclusive lock. True when this failure begins an
// outage that nobody has been told of yet.
bool StartHelper(Service& s, bool atStartUp, EchoServiceStatus& status) {
    std::string path;
    for (const auto& candidate : Candidates(s.pathOverride)) {
        if (IsExecutable(candidate)) {
            path = candidate;
            break;
        }
    }
    status.installPath = ECHO_HELPER_INSTALL_PATH;
    if (path.empty()) {
        status.failure = EchoStartFailure::kNotFound;
        for (const auto& t : Candidates(s.pathOverride)) {
            status.path += (status.path.empty() ? "" : " ") + t;
        }
    } else {
        status.path = path;
        s.helper = Spawn(path, status);
    }
    s.failedBefore = !s.helper;
    if (s.helper) {
        s.helperPath = path;
        if (s.quickDeaths == 0) s.outageReported = false;
        return false;
    }
    s.lastFailure = Clock::now();
    // The start-up check reports its own failure; a call in use reports the first of an outage.
    if (atStartUp || s.outageReported) return false;
    s.outageReported = true;
    return true;
}

// How long to wait before starting a helper after `quickDeaths` ended without answering.
Clock::duration QuickDeathPause(const Service& s) {
    if (s.quickDeaths < 2) return Clock::duration::zero();
    Clock::duration pause = kRestartPause;
    for (int i = 2; i < s.quickDeaths && pause < kLongestRestartPause; ++i) pause *= 2;
    return std::min<Clock::duration>(pause, kLongestRestartPause);
}

// Takes note that `ended`, the service's helper, has ended, under the service's exclusive lock.
// True (with `status` filled) when it begins an outage that nobody has been told of yet: the
// second helper in a row that ended without answering anything.
bool NoteEnded(Service& s, const Helper& ended, bool atStartUp, EchoServiceStatus& status) {
    if (ended.AnsweredAny()) {
        s.quickDeaths = 0;
        s.outageReported = false;
        return false;
    }
    ++s.quickDeaths;
    s.lastQuickDeath = Clock::now();
    // The start-up check reports its own failure, if it has one.
    if (s.quickDeaths < 2 || s.outageReported || atStartUp) return false;
    s.outageReported = true;
    status.failure = EchoStartFailure::kError;
    status.path = s.helperPath;
    status.installPath = ECHO_HELPER_INSTALL_PATH;
    status.detail = "it ended right after it reported ready, " + std::to_string(s.quickDeaths) +
                    " times in a row";
    return true;
}

// The running helper, started when there is none. `atStartUp` (the start-up check) ignores
// the pause after a failure and leaves the failure to its caller to report.
std::shared_ptr<Helper> Acquire(bool atStartUp, EchoServiceStatus& status) {
    Service& s = TheService();
    {
        std::shared_lock shared(s.mutex);
        if (s.helper && s.helper->Alive()) {
            status.ok = true;
            status.mode = s.helper->mode();
            return s.helper;
        }
    }
    bool report = false;
    std::shared_ptr<Helper> helper;
    {
        std::lock_guard lock(s.mutex);
        if (s.helper && s.helper->Alive()) {
            status.ok = true;
            status.mode = s.helper->mode();
            return s.helper;
        }
        if (s.helper) report = NoteEnded(s, *s.helper, atStartUp, status);
        s.helper.reset();
        // When this end is told now, the pause after it has begun, so nothing is started; nor
        // is anything during the pause after a failed start or after helpers that ended at once.
        const bool pausing =
            !atStartUp && ((s.failedBefore && Clock::now() - s.lastFailure < kRestartPause) ||
                           Clock::now() - s.lastQuickDeath < QuickDeathPause(s));
        if (!report && !pausing) {
            report = StartHelper(s, atStartUp, status);
            helper = s.helper;
        }
    }
    if (report) {
        EchoOutageHandler handler;
        {
            std::lock_guard lock(s.handlerMutex);
            handler = s.outageHandler;
        }
        if (handler) handler(status);
    }
    return helper;
}

}  // namespace

EchoHandle IcmpCreateFile() { return new (std::nothrow) EchoClient{}; }

uint32_t IcmpSendEcho(EchoHandle handle, uint32_t destination, const void* data, uint16_t size,
                      IcmpEchoReply* reply, uint32_t timeoutMs) {
    return IcmpSendEcho(handle, destination, data, size, nullptr, reply, timeoutMs);
}

uint32_t IcmpSendEcho(EchoHandle handle, uint32_t destination, const void* data, uint16_t size,
                      const IpOptionInformation* options, IcmpEchoReply* reply,
                      uint32_t timeoutMs) {
    if (!handle || !reply || (size > 0 && !data) || size > echo_wire::kMaxPayload ||
        (options && options->ttl > echo_wire::kMaxTtl)) {
        return Outcome(EchoFailure::kService);
    }
    EchoServiceStatus status;
    auto helper = Acquire(false, status);
    if (!helper) return Outcome(EchoFailure::kService);

    echo_wire::EchoRequest request;
    request.token = std::to_string(TheService().nextToken.fetch_add(1));
    request.address = destination;
    request.timeoutMs = std::clamp<uint32_t>(timeoutMs, 1, echo_wire::kMaxTimeoutMs);
    const auto* bytes = static_cast<const uint8_t*>(data);
    request.payload.assign(bytes, bytes + size);
    if (options) request.ttl = options->ttl;
    // The helper refuses what it cannot probe (for example 0.0.0.0): the host cannot be
    // reached, as when the kernel refuses the send (a `failed` answer, say without a route).
    if (!echo_wire::IsProbeable(destination)) return Outcome(EchoFailure::kNoReply);

    Answer answer;
    if (!helper->Echo(request.token, echo_wire::FormatRequest(request) + "\n", request.timeoutMs,
                      answer)) {
        return Outcome(EchoFailure::kService);  // the helper died, was stopped or hung
    }
    switch (answer.kind) {
        case AnswerKind::kReply:
            *reply = {answer.address, 0, answer.rttMs, answer.ttl};
            return Outcome(EchoFailure::kNone);
        case AnswerKind::kError:
            *reply = {answer.address, uint32_t{answer.type} << 8 | answer.code, answer.rttMs,
                      answer.ttl};
            return Outcome(EchoFailure::kNone);
        case AnswerKind::kNoReply:
        case AnswerKind::kFailed:
            return Outcome(EchoFailure::kNoReply);
        case AnswerKind::kInvalid:
            break;  // our own request was refused
    }
    return Outcome(EchoFailure::kService);
}

EchoFailure IcmpLastFailure() { return lastFailure; }

bool IcmpCloseHandle(EchoHandle handle) {
    if (!handle) return false;
    delete handle;
    return true;
}

EchoServiceStatus StartEchoService() {
    EchoServiceStatus status;
    Acquire(true, status);
    return status;
}

void StopEchoService() {
    Service& s = TheService();
    std::shared_ptr<Helper> helper;
    {
        std::lock_guard lock(s.mutex);
        helper = std::move(s.helper);
        s.quickDeaths = 0;  // a deliberate end: the next helper starts afresh
        s.lastQuickDeath = {};
    }
    if (helper) helper->Kill();
}

int EchoHelperProcessId() {
    Service& s = TheService();
    std::lock_guard lock(s.mutex);
    return s.helper && s.helper->Alive() ? s.helper->pid() : -1;
}

void SetEchoOutageHandler(EchoOutageHandler handler) {
    Service& s = TheService();
    std::lock_guard lock(s.handlerMutex);
    s.outageHandler = std::move(handler);
}

void SetEchoHelperPath(const std::string& path) {
    Service& s = TheService();
    std::lock_guard lock(s.mutex);
    s.pathOverride = path;
}

std::string EchoHelperPath() {
    Service& s = TheService();
    std::lock_guard lock(s.mutex);
    return s.pathOverride;
}

}  // namespace platform
