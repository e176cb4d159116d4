#pragma once
#include <cstdint>
#include <memory>

// Posting messages to a window from any thread, the way workers hand results to the UI.
// The window side (Qt event loop, or a plain queue in tests) plugs in as a MessageSink.
namespace platform {

using MessageId = uint32_t;

// Owned payload of a posted message; whoever holds it last frees it, so a message that
// cannot be delivered never leaks its record.
using Payload = std::unique_ptr<void, void (*)(void*)>;

template <class T>
Payload MakePayload(std::unique_ptr<T> record) {
    return Payload(record.release(), [](void* p) { delete static_cast<T*>(p); });
}
inline Payload NoPayload() {
    return Payload(nullptr, [](void*) {});
}

struct WindowMessage {
    MessageId id;
    uint32_t wparam;
    Payload payload;
};

// Receives the messages posted to one window. Enqueue is called from any thread and must
// only queue the message and return; delivery to handlers happens later on the window's
// own thread, one message at a time, in post order per sender.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void Enqueue(WindowMessage message) = 0;
};

using WindowHandle = uint64_t;  // 0 is never a window
inline constexpr WindowHandle kNoWindow = 0;

// Makes a sink reachable under a fresh handle.
WindowHandle RegisterWindow(MessageSink* sink);
// After this returns, no Enqueue on that sink is running or will start; later posts fail.
void UnregisterWindow(WindowHandle window);
// Returns false (and frees the payload) when the window is gone.
bool PostMessageToWindow(WindowHandle window, MessageId id, uint32_t wparam, Payload payload);

}  // namespace platform
