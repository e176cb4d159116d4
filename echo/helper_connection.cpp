#include "echo/helper_connection.h"

#include <semaphore.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace platform::echo {

using echo_wire::Answer;
using Clock = std::chrono::steady_clock;

namespace {

// How long past its own time-out a call waits before it takes the helper for hung.
constexpr auto kAnswerGrace = std::chrono::milliseconds(3000);
// The reader lets answers gather for kGather while reads come less than kGatherBelow apart
// (not counting its own wait).
constexpr auto kGather = std::chrono::milliseconds(2);
constexpr auto kGatherBelow = std::chrono::milliseconds(4);
// Request lines up to this length are written without taking turns (far below a socket
// buffer; ours are under 100 bytes).
constexpr size_t kWholeWrite = 1024;

timespec MonotonicAfter(std::chrono::milliseconds span) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t ns = int64_t{now.tv_nsec} + int64_t{span.count() % 1000} * 1000000;
    return {now.tv_sec + static_cast<time_t>(span.count() / 1000 + ns / 1000000000),
            static_cast<long>(ns % 1000000000)};
}

}  // namespace

// Whoever takes a call out of the pending calls owns its outcome and posts `ready` once, after
// the lock is released, so the woken caller does not block again on that lock. A caller that
// finds its call already taken out waits for that post before its call goes out of scope.
struct HelperConnection::Call {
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

std::shared_ptr<HelperConnection> HelperConnection::Open(StartedHelper started) {
    std::shared_ptr<HelperConnection> connection(
        new HelperConnection(started.pid, started.pidfd, started.fd, std::move(started.mode)));
    std::thread([connection, rest = std::move(started.rest)]() mutable {
        connection->ReadAnswers(std::move(rest));
    }).detach();
    return connection;
}

HelperConnection::HelperConnection(pid_t pid, int pidfd, int fd, std::string mode)
    : pid_(pid), pidfd_(pidfd), fd_(fd), mode_(std::move(mode)) {}

HelperConnection::~HelperConnection() {
    close(fd_);
    if (pidfd_ >= 0) close(pidfd_);
}

bool HelperConnection::Echo(const std::string& token, const std::string& line, uint32_t timeoutMs,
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

void HelperConnection::Kill() {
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

void HelperConnection::ReadAnswers(std::string buffer) {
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
        // Answers coming in close together are let gather for a moment, so that one wake-up
        // of this thread takes several. Round trips are timed by the helper, so the wait only
        // delays the callers' wake-up, by at most kGather.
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

bool HelperConnection::Send(const std::string& line) {
    // A short line goes out in one piece: the kernel queues a write to a local stream socket
    // that fits in one buffer whole or not at all, so callers need not take turns. Workers
    // would otherwise queue on a lock held across a system call that wakes the helper.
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
void HelperConnection::MarkDead() {
    std::vector<Call*> failed;
    // Set before the shards are visited: a call entered after its shard was emptied sees it
    // and fails at once.
    dead_.store(true, std::memory_order_seq_cst);
    for (Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        for (auto& [token, call] : shard.calls) failed.push_back(call);
        shard.calls.clear();
    }
    for (Call* call : failed) call->Post();
}

// True when the call was still pending, so nobody else will post it.
bool HelperConnection::Withdraw(const std::string& token) {
    Shard& shard = ShardOf(token);
    std::lock_guard lock(shard.mutex);
    return shard.calls.erase(token) > 0;
}

void HelperConnection::Deliver(std::string_view line) {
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

}  // namespace platform::echo
