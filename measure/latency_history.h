#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ipv4_address.h"

// The round trips of every measured host over the last ten minutes of the current
// measurement, for drawing a host's latency over time.
//
// Invariants:
// - Per host at most kCapacity samples, oldest first; a sample older than kSpanMs before the
//   host's newest one is dropped when the next one arrives, and a full host drops its oldest.
//   So memory is bounded by the number of hosts, whatever the rate of results.
// - A sample takes four bytes: the time since the host's previous sample in kTickMs ticks
//   (16 bits hold 655 s, more than the span) and the round trip in ms (kLostMark for a loss).
//   Times are kept as ticks since the measurement began, so steps never add up rounding.
// - Append allocates only while a host's ring still grows (doubling up to kCapacity); once a
//   host has its capacity, appending is a hash look-up and a few stores.
// Not thread-safe: the window's thread owns it.
class LatencyHistory {
public:
    static constexpr int64_t kSpanMs = 10 * 60 * 1000;
    static constexpr int64_t kTickMs = 10;
    // A host probed every second gives 600 results in the span (one per 1000 ms + round trip).
    static constexpr uint32_t kCapacity = 600;

    struct Sample {
        int64_t timeMs;     // since the measurement began
        int32_t roundTrip;  // ms; -1 for a loss
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    // Forgets every host; times count from `nowMs` (any monotonic clock in ms) on.
    void Clear(int64_t nowMs);
    // One result of `address` at `nowMs`: a round trip in ms, or a negative value for a loss.
    void Append(platform::Ipv4Address address, int32_t roundTrip, int64_t nowMs);

    // The samples of `address`, oldest first, into `out` (replacing its contents); the
    // vector's storage is reused, so a reader that keeps it allocates once.
    void Read(platform::Ipv4Address address, std::vector<Sample>& out) const;
    // How many results of `address` were ever appended since Clear: changes with every one.
    uint64_t AppendedCount(platform::Ipv4Address address) const;
    // Time since the measurement began, in ms, of a monotonic clock value.
    int64_t SinceStart(int64_t nowMs) const { return nowMs - startMs_; }

    size_t HostCount() const { return hosts_.size(); }
    // Bytes held: rings, host records and the hash table's nodes and buckets (estimated).
    size_t MemoryBytes() const;

private:
    static constexpr uint16_t kLostMark = 0xFFFF;
    static constexpr uint32_t kFirstCapacity = 8;

    struct Packed {
        uint16_t ticksSincePrevious;
        uint16_t roundTrip;
    };
    struct Host {
        std::unique_ptr<Packed[]> ring;
        uint32_t capacity = 0;
        uint32_t head = 0;  // index of the oldest sample
        uint32_t count = 0;
        uint32_t firstTick = 0;  // time of the oldest sample
        uint32_t lastTick = 0;   // time of the newest sample
        uint64_t appended = 0;
    };

    static void DropOldest(Host& host);
    static void Grow(Host& host);

    int64_t startMs_ = 0;
    std::unordered_map<platform::Ipv4Address, Host> hosts_;
};
