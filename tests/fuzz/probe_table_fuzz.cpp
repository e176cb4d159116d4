// The echo helper's probe table and send rate under any sequence of operations: claims, sends,
// answers (right or wrong), expiries, time passing, and runs of thousands of answered probes to
// one address to bring its counter round. Checked against a model kept here: a number never
// goes to an address again within the quarantine, a pair is never in flight twice, answers and
// expiries end each probe once and only when due, and the send rate never exceeds its burst
// plus its rate.
#include <cstdint>
#include <map>
#include <set>

#include "echo/echo_wire.h"
#include "fuzz_check.h"
#include "probe_table.h"
#include "send_rate.h"

using echohelper::ProbeTable;
using echohelper::SendRate;

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr int64_t kMs = 1000000;
constexpr uint32_t kAddresses = 4;  // few, so that they meet

struct Model {
    std::map<uint64_t, int64_t> lastClaim;  // (address, seq) -> when
    std::map<uint64_t, int64_t> inFlight;   // (address, seq) -> deadline
};

uint64_t Key(uint32_t address, uint16_t seq) { return uint64_t{address} << 16 | seq; }

void CheckClaim(Model& model, uint32_t address, uint16_t seq, int64_t now) {
    uint64_t key = Key(address, seq);
    Require(!model.inFlight.count(key));
    auto it = model.lastClaim.find(key);
    Require(it == model.lastClaim.end() || now - it->second >= ProbeTable::kReuseAfterNs);
    model.lastClaim[key] = now;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    ProbeTable table(in.Word());
    Model model;
    int64_t now = 0;
    SendRate rate(platform::echo_wire::kMaxSendsPerSecond, platform::echo_wire::kMaxBurst, now);
    uint64_t sends = 0;

    while (!in.Empty()) {
        uint8_t op = in.Byte();
        uint32_t address = 1 + in.Byte() % kAddresses;
        switch (op % 6) {
            case 0: {  // claim and send a probe with a time-out of up to 10 s
                auto seq = table.Claim(address, now);
                if (!seq) break;
                CheckClaim(model, address, *seq, now);
                int64_t deadline = now + (1 + in.Word() % 10000) * kMs;
                ProbeTable::Probe probe{"t", address, *seq, {}, now, deadline};
                Require(table.Add(probe));
                Require(!table.Add(probe));
                model.inFlight[Key(address, *seq)] = deadline;
                break;
            }
            case 1: {  // an answer carrying some number
                uint16_t seq = in.Word();
                bool expected = model.inFlight.count(Key(address, seq)) > 0;
                const ProbeTable::Probe* found = table.Find(address, seq);
                Require((found != nullptr) == expected);
                if (found) Require(found->address == address && found->seq == seq);
                auto taken = table.Take(address, seq);
                Require(taken.has_value() == expected);
                Require(!table.Take(address, seq));
                model.inFlight.erase(Key(address, seq));
                break;
            }
            case 2:  // time passes, up to 65 s
                now += int64_t{in.Word()} * kMs;
                break;
            case 3: {  // expiries
                while (auto probe = table.TakeExpired(now)) {
                    auto it = model.inFlight.find(Key(probe->address, probe->seq));
                    Require(it != model.inFlight.end() && it->second <= now);
                    model.inFlight.erase(it);
                }
                for (const auto& [key, deadline] : model.inFlight) Require(deadline > now);
                auto next = table.NextDeadline();
                Require(next.has_value() == !model.inFlight.empty());
                break;
            }
            case 4: {  // a run of answered probes to one address at the full send rate
                int count = 256 * (1 + in.Byte());
                for (int i = 0; i < count; ++i) {
                    now += kMs / 5;
                    auto seq = table.Claim(address, now);
                    if (!seq) continue;
                    CheckClaim(model, address, *seq, now);
                    Require(table.Add({"r", address, *seq, {}, now, now + kMs}));
                    Require(table.Take(address, *seq).has_value());
                }
                break;
            }
            case 5: {  // sends asked of the rate, up to 255 at a step of up to 255 µs
                int count = in.Byte();
                int64_t step = in.Byte() * 1000;
                for (int i = 0; i < count; ++i) {
                    now += step;
                    if (rate.Take(now)) ++sends;
                    Require(rate.NextNs(now) >= now);
                }
                // Never more than the burst plus the rate since the start.
                Require(sends <= platform::echo_wire::kMaxBurst +
                                     static_cast<uint64_t>(now) *
                                         platform::echo_wire::kMaxSendsPerSecond / 1000000000);
                break;
            }
        }
        Require(table.InFlight() == model.inFlight.size());
    }
    return 0;
}
