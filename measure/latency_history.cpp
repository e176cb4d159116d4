#include "latency_history.h"

#include <algorithm>

namespace {

constexpr uint32_t kSpanTicks =
    static_cast<uint32_t>(LatencyHistory::kSpanMs / LatencyHistory::kTickMs);

}  // namespace

void LatencyHistory::Clear(int64_t nowMs) {
    hosts_.clear();
    startMs_ = nowMs;
}

void LatencyHistory::DropOldest(Host& host) {
    host.head = host.head + 1 == host.capacity ? 0 : host.head + 1;
    --host.count;
    if (host.count > 0) host.firstTick += host.ring[host.head].ticksSincePrevious;
}

void LatencyHistory::Grow(Host& host) {
    const uint32_t capacity =
        host.capacity == 0 ? kFirstCapacity : std::min(host.capacity * 2, kCapacity);
    auto ring = std::make_unique<Packed[]>(capacity);
    for (uint32_t i = 0; i < host.count; ++i) {
        ring[i] = host.ring[(host.head + i) % host.capacity];
    }
    host.ring = std::move(ring);
    host.capacity = capacity;
    host.head = 0;
}

void LatencyHistory::Append(platform::Ipv4Address address, int32_t roundTrip, int64_t nowMs) {
    // A result stamped before the measurement began (a clock that went wrong) counts as at
    // its start; one after 497 days would wrap the ticks, which no measurement reaches.
    const int64_t sinceStart = std::max<int64_t>(0, nowMs - startMs_);
    const auto tick = static_cast<uint32_t>(sinceStart / kTickMs);
    Host& host = hosts_[address];
    ++host.appended;

    // Times only move forward; a stamp behind the newest one is taken as the newest.
    const uint32_t at = host.count > 0 ? std::max(tick, host.lastTick) : tick;
    while (host.count > 0 && at - host.firstTick > kSpanTicks) DropOldest(host);
    if (host.count == host.capacity) {
        if (host.capacity < kCapacity) {
            Grow(host);
        } else {
            DropOldest(host);
        }
    }

    Packed sample;
    // Every older sample is within the span, so the step fits 16 bits.
    sample.ticksSincePrevious = host.count > 0 ? static_cast<uint16_t>(at - host.lastTick) : 0;
    sample.roundTrip = roundTrip < 0
                           ? kLostMark
                           : static_cast<uint16_t>(std::min<int32_t>(roundTrip, kLostMark - 1));
    host.ring[(host.head + host.count) % host.capacity] = sample;
    if (host.count == 0) host.firstTick = at;
    ++host.count;
    host.lastTick = at;
}

void LatencyHistory::Read(platform::Ipv4Address address, std::vector<Sample>& out) const {
    out.clear();
    auto found = hosts_.find(address);
    if (found == hosts_.end()) return;
    const Host& host = found->second;
    out.reserve(host.count);
    uint32_t tick = host.firstTick;
    for (uint32_t i = 0; i < host.count; ++i) {
        const Packed& p = host.ring[(host.head + i) % host.capacity];
        if (i > 0) tick += p.ticksSincePrevious;
        out.push_back({static_cast<int64_t>(tick) * kTickMs,
                       p.roundTrip == kLostMark ? -1 : static_cast<int32_t>(p.roundTrip)});
    }
}

uint64_t LatencyHistory::AppendedCount(platform::Ipv4Address address) const {
    auto found = hosts_.find(address);
    return found == hosts_.end() ? 0 : found->second.appended;
}

size_t LatencyHistory::MemoryBytes() const {
    // A node of the hash table holds the next pointer, the key and the record (libstdc++
    // keeps no hash for keys with a fast hash), rounded up to the allocator's 16-byte granule.
    constexpr size_t kNode =
        (sizeof(void*) + sizeof(platform::Ipv4Address) + sizeof(Host) + 15) / 16 * 16;
    size_t bytes = hosts_.bucket_count() * sizeof(void*) + hosts_.size() * kNode;
    for (const auto& [address, host] : hosts_) bytes += host.capacity * sizeof(Packed);
    return bytes;
}
