#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/window_message.h"

namespace support {

// A window stand-in without a window: posted messages wait in a plain queue until a reader
// takes them. For tests and programs that have no event loop.
class MessageQueueSink : public platform::MessageSink {
public:
    void Enqueue(platform::WindowMessage message) override;

    // Takes the oldest message, waiting up to timeoutMs for one to arrive.
    std::optional<platform::WindowMessage> Wait(uint32_t timeoutMs);
    // Takes the oldest message if one waits.
    std::optional<platform::WindowMessage> TryTake();
    size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<platform::WindowMessage> messages_;
};

}  // namespace support
