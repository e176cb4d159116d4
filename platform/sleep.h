#pragma once
#include <chrono>
#include <cstdint>
#include <thread>

namespace platform {

// Suspends the calling thread for `ms` milliseconds.
inline void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform
