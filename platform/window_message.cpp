#include "platform/window_message.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace platform {

namespace {

// One registered window. Posts in progress are counted so that unregistering can wait for
// them to leave the sink before its owner destroys it. The count and the closed flag are
// atomics, so that thousands of posting threads do not queue on a lock; the mutex is only
// for the wait at unregistering.
struct WindowEntry {
    std::mutex mutex;
    std::condition_variable idle;
    MessageSink* sink;
    std::atomic<int> posting{0};
    std::atomic<bool> closed{false};

    explicit WindowEntry(MessageSink* s) : sink(s) {}

    // Both sides write their own atomic first and read the other's after it (sequentially
    // consistent), so a post either sees the window closed or is seen as in progress.
    bool Enter() {
        posting.fetch_add(1);
        if (!closed.load()) return true;
        Leave();
        return false;
    }
    void Leave() {
        if (posting.fetch_sub(1) == 1 && closed.load()) {
            std::lock_guard lock(mutex);
            idle.notify_all();
        }
    }
};

struct Registry {
    std::shared_mutex mutex;
    std::unordered_map<WindowHandle, std::shared_ptr<WindowEntry>> windows;
    WindowHandle lastHandle = kNoWindow;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: workers may post after main
    return *registry;
}

std::shared_ptr<WindowEntry> Find(WindowHandle window) {
    auto& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    auto it = r.windows.find(window);
    return it == r.windows.end() ? nullptr : it->second;
}

}  // namespace

WindowHandle RegisterWindow(MessageSink* sink) {
    if (!sink) return kNoWindow;
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const WindowHandle handle = ++r.lastHandle;
    r.windows.emplace(handle, std::make_shared<WindowEntry>(sink));
    return handle;
}

void UnregisterWindow(WindowHandle window) {
    std::shared_ptr<WindowEntry> entry;
    {
        auto& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.windows.find(window);
        if (it == r.windows.end()) return;
        entry = std::move(it->second);
        r.windows.erase(it);
    }
    entry->closed.store(true);
    std::unique_lock lock(entry->mutex);
    entry->idle.wait(lock, [&] { return entry->posting.load() == 0; });
}

bool PostMessageToWindow(WindowHandle window, MessageId id, uint32_t wparam, Payload payload) {
    auto entry = Find(window);
    if (!entry) return false;
    if (!entry->Enter()) return false;
    entry->sink->Enqueue(WindowMessage{id, wparam, std::move(payload)});
    entry->Leave();
    return true;
}

}  // namespace platform
