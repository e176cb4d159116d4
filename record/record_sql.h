#pragma once
// Small helpers shared by the files that make up record::Store.
#include <sqlite3.h>

#include <cstdint>

namespace record {

inline constexpr int64_t kMinuteMs = 60'000;

// The start of the minute that holds `ms`.
inline int64_t MinuteOf(int64_t ms) { return ms - ((ms % kMinuteMs) + kMinuteMs) % kMinuteMs; }

// Makes a prepared statement ready for its next use when it goes out of scope.
struct Reset {
    sqlite3_stmt* st;
    ~Reset() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

}  // namespace record
