/*
 * A thread-safe first-in, first-out queue of window messages. Enqueue appends under the mutex and
 * then wakes one waiter. Wait blocks on the condition variable until the queue is non-empty or the
 * timeout passes, then pops the oldest message. TryTake is Wait with a zero timeout, and Size
 * reads the count under the same mutex.
 */
#include "tests/support/message_queue_sink.h"

#include <chrono>
#include <utility>

namespace support {

using platform::WindowMessage;

void MessageQueueSink::Enqueue(WindowMessage message) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    arrived_.notify_one();
}

std::optional<WindowMessage> MessageQueueSink::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // The predicate lets a message queued before the wait count at once and ignores spurious
    // wake-ups; with a timeout of 0 it is checked only once.
    if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return !messages_.empty(); })) {
        return std::nullopt;
    }
    std::optional<WindowMessage> message(std::move(messages_.front()));
    messages_.pop_front();
    return message;
}

std::optional<WindowMessage> MessageQueueSink::TryTake() { return Wait(0); }

size_t MessageQueueSink::Size() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

}  // namespace support
