#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "echo/echo_wire.h"

// The echo helper's probes in flight, and the sequence number each new probe gets. No I/O:
// times are monotonic nanoseconds passed in, addresses IPv4 in network byte order.
//
// Invariants:
// 1. At most one probe is in flight per (address, sequence number), and Find/Take look a
//    probe up by that pair, which is what a reply or a router's error carries.
// 2. Every address has a counter of its own. Its first number is random; after that each
//    claim takes the next one (mod 65536), so probes to other addresses never bring one
//    address's numbers round sooner.
// 3. A number goes to the same address again only when at least kReuseAfterNs (the longest
//    time-out plus 60 s) have passed since it last went there, so a reply that late is never
//    taken for a newer probe. The counter enters a block of 4096 numbers only when it left that
//    block at least that long ago; otherwise Claim refuses and the counter stays (65,536
//    probes to one address within 70 s is not a use to serve).
// 4. Every probe in flight has one deadline; TakeExpired hands each probe out once.
// 5. An address's record goes once nothing of it is in flight and its last claim is
//    kReuseAfterNs old, so memory follows the addresses of the last 70 s, no more.
namespace echohelper {

class ProbeTable {
public:
    static constexpr int64_t kReuseAfterNs =
        (int64_t{platform::echo_wire::kMaxTimeoutMs} + 60000) * 1000000;

    struct Probe {
        std::string token;
        uint32_t address = 0;
        uint16_t seq = 0;
        std::vector<uint8_t> payload;
        int64_t sentNs = 0;
        int64_t deadlineNs = 0;
        uint16_t id = 0;  // the identifier of the socket it went out on
    };

    explicit ProbeTable(uint64_t seed);

    // The sequence number for the next probe to `address`, or nothing while every number
    // would break invariant 3. A number handed out counts as used whether or not it is sent.
    std::optional<uint16_t> Claim(uint32_t address, int64_t nowNs);
    // Adds a probe sent with a number that Claim gave for its address. False (and nothing
    // added) when that pair is already in flight.
    bool Add(Probe probe);
    const Probe* Find(uint32_t address, uint16_t seq) const;
    std::optional<Probe> Take(uint32_t address, uint16_t seq);
    // One probe whose deadline is at or before `nowNs`, removed; nothing when none is due.
    std::optional<Probe> TakeExpired(int64_t nowNs);
    // The earliest deadline in flight.
    std::optional<int64_t> NextDeadline();

    size_t InFlight() const { return probes_.size(); }
    size_t AddressesKept() const { return addresses_.size(); }

private:
    static constexpr int kBlockBits = 12;
    static constexpr int kBlocks = 65536 >> kBlockBits;

    struct AddressRecord {
        uint16_t next = 0;
        bool claimed = false;  // has the counter handed out a number yet
        uint32_t inFlight = 0;
        int64_t lastClaimNs = 0;
        // When the counter last left each block; made when it first leaves one, since most
        // addresses never get that far.
        std::unique_ptr<std::array<int64_t, kBlocks>> leftNs;
    };
    struct Entry {
        Probe probe;
        uint64_t serial;
    };
    struct Deadline {
        int64_t ns;
        uint64_t key;
        uint64_t serial;
        bool operator>(const Deadline& o) const { return ns > o.ns; }
    };

    static uint64_t Key(uint32_t address, uint16_t seq) { return uint64_t{address} << 16 | seq; }
    uint16_t RandomStart();
    void Forget(Entry& entry);
    void DropStaleDeadlines();
    void Sweep(int64_t nowNs);

    uint64_t random_;
    uint64_t nextSerial_ = 1;
    int64_t nextSweepNs_ = 0;
    bool swept_ = false;
    std::unordered_map<uint32_t, AddressRecord> addresses_;
    std::unordered_map<uint64_t, Entry> probes_;
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines_;
};

}  // namespace echohelper
