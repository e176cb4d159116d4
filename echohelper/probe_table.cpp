/*
 * Tracks probes in flight in a map keyed by address and sequence number, with a min-heap of
 * deadlines beside it, and hands out per-address sequence numbers from address records. Claim
 * gives a number, Add stores the sent probe and its deadline, and Take or TakeExpired removes it
 * and lowers the address's in-flight count. Deadlines of removed probes stay in the heap until a
 * serial mismatch marks them stale. Claim sweeps old records at most once every 10 s.
 */
#include "probe_table.h"

#include <limits>

namespace echohelper {
namespace {

// Marks a block the counter has never left, so the quarantine check never refuses entering it.
constexpr int64_t kNever = std::numeric_limits<int64_t>::min();
constexpr int64_t kSweepEveryNs = 10'000'000'000;

}  // namespace

ProbeTable::ProbeTable(uint64_t seed) : random_(seed) {
    // Growing them in the middle of a burst would stall the reading of its replies.
    probes_.reserve(platform::echo_wire::kMaxInFlight);
    addresses_.reserve(platform::echo_wire::kMaxInFlight);
}

uint16_t ProbeTable::RandomStart() {
    // SplitMix64: good enough to make the first number unguessable from the outside's view of
    // earlier runs, and cheap; the seed comes from getrandom.
    uint64_t z = (random_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    // Keeps the top 16 bits of the mixed value as the counter's first number.
    return static_cast<uint16_t>((z ^ (z >> 31)) >> 48);
}

std::optional<uint16_t> ProbeTable::Claim(uint32_t address, int64_t nowNs) {
    Sweep(nowNs);
    AddressRecord& record = addresses_[address];
    if (!record.claimed) record.next = RandomStart();
    const uint16_t seq = record.next;
    // Blocks hold 4096 numbers each: a later claim of seq 0x3000 enters block 3, is checked
    // against when block 3 was last left, then records block 2 as left now; seq 0x0000 records
    // block 15.
    const int block = seq >> kBlockBits;
    const bool entersBlock = record.claimed && (seq & ((1 << kBlockBits) - 1)) == 0;
    if (entersBlock && record.leftNs) {
        int64_t left = (*record.leftNs)[static_cast<size_t>(block)];
        if (left != kNever && nowNs - left < kReuseAfterNs) return std::nullopt;
    }
    // Only a helper stopped for longer than the quarantine can still hold the old probe.
    if (probes_.count(Key(address, seq))) return std::nullopt;
    if (entersBlock) {
        if (!record.leftNs) {
            record.leftNs = std::make_unique<std::array<int64_t, kBlocks>>();
            record.leftNs->fill(kNever);
        }
        (*record.leftNs)[static_cast<size_t>((block + kBlocks - 1) % kBlocks)] = nowNs;
    }
    record.claimed = true;
    record.lastClaimNs = nowNs;
    record.next = static_cast<uint16_t>(seq + 1);
    return seq;
}

bool ProbeTable::Add(Probe probe) {
    uint64_t key = Key(probe.address, probe.seq);
    // The serial tells this entry's deadline apart from one still in the heap from an earlier
    // probe with the same key.
    if (probes_.count(key)) return false;
    uint64_t serial = nextSerial_++;
    deadlines_.push({probe.deadlineNs, key, serial});
    ++addresses_[probe.address].inFlight;
    probes_.emplace(key, Entry{std::move(probe), serial});
    return true;
}

const ProbeTable::Probe* ProbeTable::Find(uint32_t address, uint16_t seq) const {
    auto it = probes_.find(Key(address, seq));
    return it == probes_.end() ? nullptr : &it->second.probe;
}

void ProbeTable::Forget(Entry& entry) {
    auto record = addresses_.find(entry.probe.address);
    // The guard keeps the count from wrapping below zero.
    if (record != addresses_.end() && record->second.inFlight > 0) --record->second.inFlight;
}

std::optional<ProbeTable::Probe> ProbeTable::Take(uint32_t address, uint16_t seq) {
    auto it = probes_.find(Key(address, seq));
    // Its deadline stays in the heap until DropStaleDeadlines pops it.
    if (it == probes_.end()) return std::nullopt;
    Forget(it->second);
    Probe probe = std::move(it->second.probe);
    probes_.erase(it);
    return probe;
}

void ProbeTable::DropStaleDeadlines() {
    while (!deadlines_.empty()) {
        const Deadline& top = deadlines_.top();
        auto it = probes_.find(top.key);
        // The top is live only while its key still holds the entry with that serial; anything else
        // is popped.
        if (it != probes_.end() && it->second.serial == top.serial) return;
        deadlines_.pop();
    }
}

std::optional<ProbeTable::Probe> ProbeTable::TakeExpired(int64_t nowNs) {
    DropStaleDeadlines();
    if (deadlines_.empty() || deadlines_.top().ns > nowNs) return std::nullopt;
    // After the pruning the top is live, so this find succeeds.
    auto it = probes_.find(deadlines_.top().key);
    deadlines_.pop();
    Forget(it->second);
    Probe probe = std::move(it->second.probe);
    probes_.erase(it);
    return probe;
}

std::optional<int64_t> ProbeTable::NextDeadline() {
    DropStaleDeadlines();
    if (deadlines_.empty()) return std::nullopt;
    return deadlines_.top().ns;
}

void ProbeTable::Sweep(int64_t nowNs) {
    // The first call always sweeps; later ones at most once every 10 seconds.
    if (swept_ && nowNs < nextSweepNs_) return;
    swept_ = true;
    nextSweepNs_ = nowNs + kSweepEveryNs;
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        const AddressRecord& r = it->second;
        // Every number this address got was given at or before its last claim, so once that is a
        // quarantine old a fresh random start can repeat none still in quarantine.
        if (r.inFlight == 0 && nowNs - r.lastClaimNs >= kReuseAfterNs) {
            it = addresses_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace echohelper
