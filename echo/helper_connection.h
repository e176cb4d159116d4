#pragma once
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "echo/echo_wire.h"
#include "echo/helper_process.h"

// Calls to a running echo helper. Callers write requests and sleep on their own semaphore; one
// reader thread hands each answer to the caller whose token it carries.
namespace platform::echo {

class HelperConnection {
public:
    // Takes over the started helper and its descriptors, and starts the reader thread, which
    // holds the connection until the helper's output ends.
    static std::shared_ptr<HelperConnection> Open(StartedHelper started);
    ~HelperConnection();
    HelperConnection(const HelperConnection&) = delete;
    HelperConnection& operator=(const HelperConnection&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& mode() const { return mode_; }

    bool Alive() const { return !dead_.load(std::memory_order_acquire); }
    // Whether it ever answered a request: a helper that ends without doing so failed to work.
    bool AnsweredAny() const { return answered_.load(std::memory_order_relaxed); }

    // Sends one request line (with its newline) carrying `token` and waits for its answer.
    // False for no answer of any kind; a helper that misses its own deadline is killed.
    bool Echo(const std::string& token, const std::string& line, uint32_t timeoutMs,
              echo_wire::Answer& answer);

    // Ends the helper: calls in flight fail at once, and so does every later one.
    void Kill();

private:
    struct Call;
    // Calls waiting for their answers, spread by token over shards of their own lock, so that
    // thousands of callers and the reader seldom wait for each other.
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Call*> calls;
    };
    static constexpr size_t kShards = 32;

    HelperConnection(pid_t pid, int pidfd, int fd, std::string mode);
    // Runs on its own thread until the helper's output ends, then reaps the process.
    void ReadAnswers(std::string buffer);
    bool Send(const std::string& line);
    void MarkDead();
    bool Withdraw(const std::string& token);
    void Deliver(std::string_view line);
    Shard& ShardOf(const std::string& token) {
        return shards_[std::hash<std::string>{}(token) % kShards];
    }

    const pid_t pid_;
    const int pidfd_;
    const int fd_;  // closed only when the last user is gone, so it is never reused under us
    const std::string mode_;
    std::mutex writeMutex_;  // long lines go out one at a time
    std::array<Shard, kShards> shards_;
    std::atomic<bool> dead_{false};
    std::atomic<bool> answered_{false};
    std::mutex reapMutex_;  // guards reaped_
    bool reaped_ = false;
};

}  // namespace platform::echo
