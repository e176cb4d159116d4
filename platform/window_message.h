#pragma once
#include <cstdint>
#include <memory>
#include <typeinfo>

// Posting messages to a window from any thread, the way workers hand results to the UI.
// The window side (Qt event loop, or a plain queue in tests) plugs in as a MessageSink.
namespace platform {

using MessageId = uint32_t;

// Owned record of a posted message; whoever holds it last frees it, so a message that
// cannot be delivered never leaks its record. It remembers its record's type: a receiver
// takes it only as that type, never as a pointer cast to another.
class Payload {
public:
    Payload() = default;  // no record
    template <class Record>
    explicit Payload(std::unique_ptr<Record> record)
        : record_(record.release(), &Delete<Record>), type_(&typeid(Record)) {}

    explicit operator bool() const { return record_ != nullptr; }
    // The record when it is a `Record`; nullptr when there is none or it is of another type.
    template <class Record>
    const Record* Get() const {
        return Holds<Record>() ? static_cast<const Record*>(record_.get()) : nullptr;
    }
    // Takes the record out when it is a `Record`; otherwise gives nullptr and keeps it.
    template <class Record>
    std::unique_ptr<Record> Take() {
        if (!Holds<Record>()) return nullptr;
        type_ = nullptr;
        return std::unique_ptr<Record>(static_cast<Record*>(record_.release()));
    }

private:
    template <class Record>
    static void Delete(void* record) {
        delete static_cast<Record*>(record);
    }
    static void DeleteNothing(void*) {}
    template <class Record>
    bool Holds() const {
        return record_ && *type_ == typeid(Record);
    }

    std::unique_ptr<void, void (*)(void*)> record_{nullptr, &DeleteNothing};
    const std::type_info* type_ = nullptr;
};

template <class T>
Payload MakePayload(std::unique_ptr<T> record) {
    return Payload(std::move(record));
}
inline Payload NoPayload() { return Payload(); }

// A message number together with the type of record its messages carry. Posting through it
// takes exactly a std::unique_ptr<Record>, and handling through it gives one back, so that
// sender and receiver agree on the record's type at compile time; the number alone is what
// travels.
template <class Record>
struct MessageOf {
    MessageId id;
    constexpr operator MessageId() const { return id; }
};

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
// The same for a message number that declares its record.
template <class Record>
bool PostMessageToWindow(WindowHandle window, MessageOf<Record> message, uint32_t wparam,
                         std::unique_ptr<Record> record) {
    return PostMessageToWindow(window, message.id, wparam, Payload(std::move(record)));
}

// One line of a window's message map: when `message` is a `type` message, hands its wparam
// and its record to `handler(uint32_t wparam, std::unique_ptr<Record>)` and says true (a
// `type` message without its record reaches nobody); false for another message.
template <class Record, class Handler>
bool HandleMessage(WindowMessage& message, MessageOf<Record> type, Handler&& handler) {
    if (message.id != type.id) return false;
    if (std::unique_ptr<Record> record = message.payload.Take<Record>()) {
        handler(message.wparam, std::move(record));
    }
    return true;
}

}  // namespace platform
