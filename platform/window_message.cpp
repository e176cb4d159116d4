#include "platform/window_message.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// One registered window. Posts in progress are counted so that unregistering can wait for
// them to leave the sink before its owner destroys it.
struct WindowEntry {
    std::mutex mutex;
    std::condition_variable idle;
    MessageSink* sink;
    int posting = 0;
    bool closed = false;

    explicit WindowEntry(MessageSink* s) : sink(s) {}
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<WindowHandle, std::shared_ptr<WindowEntry>> windows;
    WindowHandle lastHandle = kNoWindow;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: workers may post after main
    return *registry;
}

std::shared_ptr<WindowEntry> Find(WindowHandle window) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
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
    std::unique_lock lock(entry->mutex);
    entry->closed = true;
    entry->idle.wait(lock, [&] { return entry->posting == 0; });
}

bool PostMessageToWindow(WindowHandle window, MessageId id, uint32_t wparam, Payload payload) {
    auto entry = Find(window);
    if (!entry) return false;
    {
        std::lock_guard lock(entry->mutex);
        if (entry->closed) return false;
        ++entry->posting;
    }
    entry->sink->Enqueue(WindowMessage{id, wparam, std::move(payload)});
    {
        std::lock_guard lock(entry->mutex);
        if (--entry->posting == 0 && entry->closed) entry->idle.notify_all();
    }
    return true;
}

}  // namespace platform
