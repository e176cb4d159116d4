/*
 * Tests thread objects derived from CWinThread. CreateThread starts a thread that runs
 * InitInstance, then Run if init succeeded or ExitInstance if it failed; that result becomes the
 * exit code read through ThreadHandle, and the object deletes itself when the thread ends. Each
 * worker has a message queue that PostThreadMessage fills from any thread and Peek, Take and Wait
 * read only on that worker. Promises and atomic steps fix the order in which the test and the
 * thread act.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <vector>

namespace platform {
namespace {

// A generous upper bound so slow machines don't fail. Every wait that is expected to succeed ends
// as soon as its event happens.
constexpr uint32_t kLongWaitMs = 5000;

// A thread whose steps are given by the test; its destructor reports that it ran.
class ScriptedThread : public CWinThread {
public:
    // The defaults give a thread that initialises and returns 0 at once, which is what BeginThread
    // starts later in this file.
    std::function<bool()> init = [] { return true; };
    std::function<int()> run = [] { return 0; };
    std::function<int()> exit = [] { return 0; };
    // Null means nothing is reported. Otherwise it points to a test-owned flag that outlives the
    // thread, because each test waits for the handle first.
    std::atomic<bool>* destroyed = nullptr;

    ~ScriptedThread() override {
        if (destroyed) destroyed->store(true);
    }
    bool InitInstance() override { return init(); }
    int Run() override { return run(); }
    int ExitInstance() override { return exit(); }
};

// Waits on the thread's own queue until the quit message arrives, then returns `code`.
int RunUntilQuit(int code) {
    // Each call waits up to kLongWaitMs for a quit, so the loop runs until one is posted, however
    // long that takes.
    while (!WaitThreadMessage(kLongWaitMs, WM_QUIT)) {
    }
    return code;
}

TEST(Thread, StartReturnsRunningObjectWithIdAndEndsWithRunResult) {
    std::atomic<bool> destroyed{false};
    // Created with new and never deleted by the test, because the object deletes itself when its
    // thread ends.
    auto* t = new ScriptedThread;
    t->destroyed = &destroyed;
    t->run = [] { return RunUntilQuit(42); };
    ThreadHandle handle;
    ASSERT_TRUE(t->CreateThread(&handle));
    const ThreadId id = t->GetThreadId();
    EXPECT_NE(id, kNoThread);
    EXPECT_EQ(handle.Id(), id);

    int code = -1;
    // The exit code is unavailable while the thread is still running.
    EXPECT_FALSE(handle.ExitCode(&code));
    ASSERT_TRUE(PostThreadMessage(id, WM_QUIT));
    ASSERT_TRUE(handle.Wait(kLongWaitMs));
    EXPECT_TRUE(destroyed.load()) << "the thread object deletes itself when Run returns";
    ASSERT_TRUE(handle.ExitCode(&code));
    EXPECT_EQ(code, 42);
    // Once the thread has ended, its id no longer accepts posts.
    EXPECT_FALSE(PostThreadMessage(id, WM_QUIT)) << "posting to an ended thread fails";
}

TEST(Thread, QuitPostedBeforeTheThreadRunsIsKept) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> sawQuit{false};
    auto* t = new ScriptedThread;
    // Init blocks on the gate, so the quit below is posted before Run starts.
    t->init = [opened] {
        opened.wait();
        return true;
    };
    t->run = [&sawQuit] {
        ThreadMessage m{};
        sawQuit = PeekThreadMessage(&m) && m.id == WM_QUIT;
        return 1;
    };
    ThreadHandle handle;
    ASSERT_TRUE(t->CreateThread(&handle));
    // The queue already exists before Run, so the early quit is kept and Run finds it.
    ASSERT_TRUE(PostThreadMessage(t->GetThreadId(), WM_QUIT));
    gate.set_value();
    ASSERT_TRUE(handle.Wait(kLongWaitMs));
    EXPECT_TRUE(sawQuit.load());
}

TEST(Thread, PeekLeavesTheMessageTakeRemovesIt) {
    std::promise<void> posted;
    std::shared_future<void> ready = posted.get_future().share();
    // The thread writes seen, and the test reads it only after Wait, so no lock is needed.
    std::vector<MessageId> seen;  // read after the thread has ended
    auto* t = new ScriptedThread;
    t->run = [ready, &seen] {
        ready.wait();
        ThreadMessage m{};
        // The queue holds 0x400 then WM_QUIT. Two plain peeks both see 0x400, the filtered peek
        // finds the quit behind it, each take removes the front message, and the final peek finds
        // nothing.
        for (int i = 0; i < 2; ++i) seen.push_back(PeekThreadMessage(&m) ? m.id : 0);
        seen.push_back(PeekThreadMessage(&m, WM_QUIT) ? m.id : 0);
        seen.push_back(TakeThreadMessage(&m) ? m.id : 0);
        seen.push_back(PeekThreadMessage(&m) ? m.id : 0);
        seen.push_back(TakeThreadMessage(&m) ? m.id : 0);
        seen.push_back(PeekThreadMessage(&m) ? m.id : 0);
        return 0;
    };
    ThreadHandle handle;
    ASSERT_TRUE(t->CreateThread(&handle));
    ASSERT_TRUE(PostThreadMessage(t->GetThreadId(), 0x400, 7));
    ASSERT_TRUE(PostThreadMessage(t->GetThreadId(), WM_QUIT));
    posted.set_value();
    ASSERT_TRUE(handle.Wait(kLongWaitMs));
    const std::vector<MessageId> expected{0x400, 0x400, WM_QUIT, 0x400, WM_QUIT, WM_QUIT, 0};
    EXPECT_EQ(seen, expected);
}

TEST(Thread, WaitEndsWhenTheFilteredMessageArrivesOrTimesOut) {
    std::promise<void> other;
    std::shared_future<void> otherPosted = other.get_future().share();
    std::atomic<int> step{0};
    std::vector<bool> results;
    auto* t = new ScriptedThread;
    // step and otherPosted make the test post 0x401 only after the first empty wait, and the quit
    // only after the two short waits.
    t->run = [&, otherPosted] {
        results.push_back(WaitThreadMessage(50));  // nothing posted yet
        step = 1;
        otherPosted.wait();
        // The queued 0x401 does not satisfy a WM_QUIT filter. The next unfiltered wait still
        // returns true, so it was not discarded.
        results.push_back(WaitThreadMessage(50, WM_QUIT));  // another message does not count
        results.push_back(WaitThreadMessage(50));           // but matches "any"
        step = 2;
        results.push_back(WaitThreadMessage(kLongWaitMs, WM_QUIT));
        return 0;
    };
    ThreadHandle handle;
    ASSERT_TRUE(t->CreateThread(&handle));
    const ThreadId id = t->GetThreadId();
    while (step.load() < 1) std::this_thread::yield();
    ASSERT_TRUE(PostThreadMessage(id, 0x401));
    other.set_value();
    while (step.load() < 2) std::this_thread::yield();
    ASSERT_TRUE(PostThreadMessage(id, WM_QUIT));
    ASSERT_TRUE(handle.Wait(kLongWaitMs));
    // results is filled on the worker and read only after Wait has seen the thread end.
    EXPECT_EQ(results, (std::vector<bool>{false, false, true, true}));
}

TEST(Thread, FailedInitInstanceSkipsRunAndEndsWithExitInstanceResult) {
    std::atomic<bool> destroyed{false};
    std::atomic<bool> ran{false};
    auto* t = new ScriptedThread;
    t->destroyed = &destroyed;
    t->init = [] { return false; };
    t->run = [&ran] {
        ran = true;
        return 5;
    };
    t->exit = [] { return 9; };
    ThreadHandle handle;
    ASSERT_TRUE(t->CreateThread(&handle));
    ASSERT_TRUE(handle.Wait(kLongWaitMs));
    int code = 0;
    ASSERT_TRUE(handle.ExitCode(&code));
    // The exit code 9 comes from ExitInstance, because a failed init skips Run.
    EXPECT_EQ(code, 9);
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(destroyed.load());
}

// Called from the test's own thread, which is not a worker, so each queue operation fails.
// kNoThread and a default handle are refused too.
TEST(Thread, QueueOpsOffAWorkerThreadAndUnknownIdsFail) {
    ThreadMessage m{};
    EXPECT_FALSE(PeekThreadMessage(&m));
    EXPECT_FALSE(TakeThreadMessage(&m));
    EXPECT_FALSE(WaitThreadMessage(10));
    EXPECT_FALSE(PostThreadMessage(kNoThread, WM_QUIT));
    ThreadHandle none;
    EXPECT_FALSE(none.Wait(10));
}

TEST(Thread, AThreadObjectStartsOnce) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto* t = new ScriptedThread;
    // The gate keeps the first run in progress while the second CreateThread is tried.
    t->run = [opened] {
        opened.wait();
        return 0;
    };
    ThreadHandle handle;
    ASSERT_TRUE(t->CreateThread(&handle));
    const ThreadId id = t->GetThreadId();
    // A started object refuses a second start and keeps its first id.
    EXPECT_FALSE(t->CreateThread());
    EXPECT_EQ(t->GetThreadId(), id);
    gate.set_value();
    ASSERT_TRUE(handle.Wait(kLongWaitMs));
}

TEST(Thread, ManyThreadsHaveDistinctIdsAndEachQuitReachesItsOwnThread) {
    constexpr int kThreads = 64;
    std::vector<ThreadHandle> handles(kThreads);
    std::vector<ThreadId> ids;
    for (int i = 0; i < kThreads; ++i) {
        // The id is read from the handle, because the object may already have deleted itself.
        ASSERT_NE(BeginThread<ScriptedThread>(&handles[i]), nullptr);
        ids.push_back(handles[i].Id());
    }
    // These run the default Run, which ends at once, so the objects may be gone already; the
    // next batch waits for quit, and every other one is ended first.
    for (auto& h : handles) ASSERT_TRUE(h.Wait(kLongWaitMs));
    std::vector<ThreadHandle> waiting(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        auto* t = new ScriptedThread;
        t->run = [i] { return RunUntilQuit(i); };
        ASSERT_TRUE(t->CreateThread(&waiting[i]));
        ids.push_back(t->GetThreadId());
    }
    // All 128 ids differ, including those of the first batch, which had already ended.
    EXPECT_EQ(std::set<ThreadId>(ids.begin(), ids.end()).size(), ids.size());
    // ids[kThreads + i] is the second batch. Only the even threads get a quit here.
    for (int i = 0; i < kThreads; i += 2)
        ASSERT_TRUE(PostThreadMessage(ids[kThreads + i], WM_QUIT));
    for (int i = 0; i < kThreads; ++i) {
        const bool quitPosted = i % 2 == 0;
        // A wait of 0 on an odd thread returns false at once, since that thread is still waiting
        // for its quit.
        EXPECT_EQ(waiting[i].Wait(quitPosted ? kLongWaitMs : 0), quitPosted) << "thread " << i;
    }
    for (int i = 1; i < kThreads; i += 2)
        ASSERT_TRUE(PostThreadMessage(ids[kThreads + i], WM_QUIT));
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(waiting[i].Wait(kLongWaitMs));
        int code = -1;
        ASSERT_TRUE(waiting[i].ExitCode(&code));
        // Exit code i shows that each quit reached its own thread.
        EXPECT_EQ(code, i);
    }
}

}  // namespace
}  // namespace platform
