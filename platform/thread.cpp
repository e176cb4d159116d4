#include "platform/thread.h"

#include <pthread.h>
#include <semaphore.h>
#include <sys/prctl.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// Workers are many and shallow; sanitizer builds need room for their redzones and shadow frames.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kStackSize = 1024 * 1024;
#else
constexpr size_t kStackSize = 256 * 1024;
#endif

constexpr unsigned long kTimerSlackNs = 1000000;

bool Matches(const ThreadMessage& message, MessageId filter) {
    return filter == kAnyMessage || message.id == filter;
}

}  // namespace

struct ThreadQueue {
    std::mutex mutex;
    // Posted once per message. Only the owning thread waits, so a semaphore does: a condition
    // variable would cost each wake-up a second system call (glibc takes the mutex back marked
    // contended, and its unlock then calls the kernel), once a probe for every worker.
    sem_t arrived;
    // A vector allocates nothing until the first message (a deque takes half a kilobyte per
    // thread at once); the queue seldom holds more than the quit message.
    std::vector<ThreadMessage> messages;

    ThreadQueue() { sem_init(&arrived, 0, 0); }
    ~ThreadQueue() { sem_destroy(&arrived); }
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    const ThreadMessage* FindLocked(MessageId filter) const {
        for (const auto& m : messages) {
            if (Matches(m, filter)) return &m;
        }
        return nullptr;
    }
};

struct ThreadExit {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int code = 0;
};

namespace {

// Live threads' queues by identifier; a thread leaves it when its Run has returned, so posts
// to an ended thread fail.
struct Registry {
    std::mutex mutex;
    std::unordered_map<ThreadId, std::shared_ptr<ThreadQueue>> queues;
    ThreadId lastId = kNoThread;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: workers may outlive main
    return *registry;
}

thread_local ThreadQueue* t_queue = nullptr;

std::shared_ptr<ThreadQueue> FindQueue(ThreadId id) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.queues.find(id);
    return it == r.queues.end() ? nullptr : it->second;
}

void Unregister(ThreadId id) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.queues.erase(id);
}

}  // namespace

bool ThreadHandle::Wait(uint32_t timeoutMs) const {
    if (!state_) return false;
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state_->done; });
}

bool ThreadHandle::ExitCode(int* code) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (state_->done && code) *code = state_->code;
    return state_->done;
}

CWinThread::CWinThread() = default;
CWinThread::~CWinThread() = default;

bool CWinThread::CreateThread(ThreadHandle* handle) {
    if (id_ != kNoThread) return false;  // a thread object runs once

    auto queue = std::make_shared<ThreadQueue>();
    {
        auto& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        id_ = ++r.lastId;
        r.queues.emplace(id_, queue);
    }
    queue_ = queue;
    exit_ = std::make_shared<ThreadExit>();
    if (handle) {
        handle->id_ = id_;
        handle->state_ = exit_;
    }

    pthread_attr_t attr;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
        pthread_t thread;
        started = pthread_attr_setstacksize(&attr, kStackSize) == 0 &&
                  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                  pthread_create(&thread, &attr, &CWinThread::Entry, this) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        Unregister(id_);
        id_ = kNoThread;
        queue_.reset();
        exit_.reset();
        if (handle) *handle = ThreadHandle();
    }
    return started;
}

void* CWinThread::Entry(void* self) {
    auto* thread = static_cast<CWinThread*>(self);
    const ThreadId id = thread->id_;
    const std::shared_ptr<ThreadQueue> queue = thread->queue_;
    const std::shared_ptr<ThreadExit> exit = thread->exit_;
    t_queue = queue.get();
    // Workers sleep about a second between probes; letting each sleep end up to kTimerSlackNs
    // late lets the kernel end many with one timer interrupt instead of one each.
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs);

    const int code = thread->InitInstance() ? thread->Run() : thread->ExitInstance();

    Unregister(id);
    delete thread;
    t_queue = nullptr;
    {
        std::lock_guard lock(exit->mutex);
        exit->done = true;
        exit->code = code;
    }
    exit->ended.notify_all();
    return nullptr;
}

bool PostThreadMessage(ThreadId thread, MessageId id, uint32_t wparam) {
    auto queue = FindQueue(thread);
    if (!queue) return false;
    {
        std::lock_guard lock(queue->mutex);
        queue->messages.push_back({id, wparam});
    }
    sem_post(&queue->arrived);
    return true;
}

bool PeekThreadMessage(ThreadMessage* message, MessageId filter) {
    if (!t_queue) return false;
    std::lock_guard lock(t_queue->mutex);
    const ThreadMessage* found = t_queue->FindLocked(filter);
    if (found && message) *message = *found;
    return found != nullptr;
}

bool WaitThreadMessage(uint32_t timeoutMs, MessageId filter) {
    if (!t_queue) return false;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const int64_t ns = int64_t{deadline.tv_nsec} + int64_t{timeoutMs % 1000} * 1000000;
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000 + ns / 1000000000);
    deadline.tv_nsec = static_cast<long>(ns % 1000000000);
    while (true) {
        {
            std::lock_guard lock(t_queue->mutex);
            if (t_queue->FindLocked(filter)) return true;
        }
        // A count left by a message that did not match, or was already taken, only brings
        // another look.
        if (sem_clockwait(&t_queue->arrived, CLOCK_MONOTONIC, &deadline) != 0 && errno != EINTR) {
            std::lock_guard lock(t_queue->mutex);
            return t_queue->FindLocked(filter) != nullptr;
        }
    }
}

bool TakeThreadMessage(ThreadMessage* message) {
    if (!t_queue) return false;
    std::lock_guard lock(t_queue->mutex);
    if (t_queue->messages.empty()) return false;
    if (message) *message = t_queue->messages.front();
    t_queue->messages.erase(t_queue->messages.begin());
    return true;
}

}  // namespace platform
