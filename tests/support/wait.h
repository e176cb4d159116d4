#pragma once
// Waiting for a condition instead of sleeping a fixed time: the deadlines are generous, since
// a loaded machine (or a sanitizer build) may be many times slower than a quiet one, and a
// condition met early costs nothing.
#include <chrono>
#include <thread>

namespace support {

// Polls `condition` every `poll` until it holds or `timeout` has passed; its last value.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace support
