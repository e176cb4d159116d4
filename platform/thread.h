#pragma once
#include <cstdint>
#include <memory>

#include "platform/window_message.h"

// Threads with a small message queue of their own, as the workers need them: the creator
// starts the object and gets it back at once, may still configure it while it runs, and ends
// it by posting the quit message to its thread identifier. The object deletes itself when its
// thread ends.
namespace platform {

using ThreadId = uint64_t;  // 0 is never a thread
inline constexpr ThreadId kNoThread = 0;

inline constexpr MessageId WM_QUIT = 0x0012;
inline constexpr MessageId kAnyMessage = 0;  // message filter that matches every message

struct ThreadMessage {
    MessageId id;
    uint32_t wparam;
};

struct ThreadExit;
struct ThreadQueue;

// Lets whoever took it wait for a thread's end and read its exit code, also after the thread
// object has deleted itself.
class ThreadHandle {
public:
    ThreadHandle() = default;
    bool Valid() const { return state_ != nullptr; }
    // The thread's identifier, readable also after the thread object has gone.
    ThreadId Id() const { return id_; }
    // Waits up to timeoutMs; true once the thread has ended.
    bool Wait(uint32_t timeoutMs) const;
    // True with the exit code once the thread has ended.
    bool ExitCode(int* code) const;

private:
    friend class CWinThread;
    ThreadId id_ = kNoThread;
    std::shared_ptr<ThreadExit> state_;
};

class CWinThread {
public:
    CWinThread();
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread: InitInstance, then Run (or ExitInstance when InitInstance fails);
    // the thread ends with that result as exit code and deletes this object. The queue takes
    // messages as soon as this returns. On success the object belongs to its thread; on
    // failure (false) it stays the caller's. `handle`, when given, is filled before the thread
    // can end.
    bool CreateThread(ThreadHandle* handle = nullptr);

    ThreadId GetThreadId() const { return id_; }

    virtual bool InitInstance() { return true; }
    // The default has no loop: it cleans up and ends the thread at once.
    virtual int Run() { return ExitInstance(); }
    virtual int ExitInstance() { return 0; }

private:
    static void* Entry(void* self);

    ThreadId id_ = kNoThread;
    std::shared_ptr<ThreadQueue> queue_;
    std::shared_ptr<ThreadExit> exit_;
};

// Creates a T (default constructor) and starts its thread; nullptr when the thread cannot
// be started.
template <class T>
T* BeginThread(ThreadHandle* handle = nullptr) {
    auto* thread = new T();
    if (!thread->CreateThread(handle)) {
        delete thread;
        return nullptr;
    }
    return thread;
}

// Queues a message for a thread; false when no such thread runs (any more).
bool PostThreadMessage(ThreadId thread, MessageId id, uint32_t wparam = 0);

// The calling thread's queue; all false on a thread that no CWinThread started.
// Looks at the first waiting message (matching `filter`) without removing it.
bool PeekThreadMessage(ThreadMessage* message, MessageId filter = kAnyMessage);
// Waits up to timeoutMs for a message matching `filter` to be waiting, without removing it.
bool WaitThreadMessage(uint32_t timeoutMs, MessageId filter = kAnyMessage);
// Removes and returns the first waiting message, if any.
bool TakeThreadMessage(ThreadMessage* message);

}  // namespace platform
