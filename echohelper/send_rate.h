#pragma once
#include <cstdint>

namespace echohelper {

// Token bucket over the monotonic clock: `perSecond` sends a second on average, at most
// `burst` at once after a quiet spell. It starts full. Times are nanoseconds.
class SendRate {
public:
    SendRate(uint32_t perSecond, uint32_t burst, int64_t nowNs);

    // Takes one send if one is due by `nowNs`.
    bool Take(int64_t nowNs);
    // When the next send is due (at or before `nowNs` when one is due now).
    int64_t NextNs(int64_t nowNs) const;

private:
    void Refill(int64_t nowNs);
    int64_t intervalNs_;  // the cost of one send
    int64_t capacityNs_;  // burst x interval
    int64_t creditNs_;    // saved up, at most capacityNs_
    int64_t lastNs_;
};

}  // namespace echohelper
