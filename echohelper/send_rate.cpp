#include "send_rate.h"

#include <algorithm>

namespace echohelper {

SendRate::SendRate(uint32_t perSecond, uint32_t burst, int64_t nowNs)
    : intervalNs_(1000000000 / std::max<uint32_t>(perSecond, 1)),
      capacityNs_(intervalNs_ * std::max<uint32_t>(burst, 1)),
      creditNs_(capacityNs_),
      lastNs_(nowNs) {}

void SendRate::Refill(int64_t nowNs) {
    // A clock that seems to go back (it cannot, but a caller might mix readings) adds nothing.
    if (nowNs > lastNs_) {
        creditNs_ = std::min(capacityNs_, creditNs_ + (nowNs - lastNs_));
        lastNs_ = nowNs;
    }
}

bool SendRate::Take(int64_t nowNs) {
    Refill(nowNs);
    if (creditNs_ < intervalNs_) return false;
    creditNs_ -= intervalNs_;
    return true;
}

int64_t SendRate::NextNs(int64_t nowNs) const {
    int64_t last = std::max(lastNs_, nowNs);
    int64_t credit = std::min(capacityNs_, creditNs_ + (last - lastNs_));
    return credit >= intervalNs_ ? last : last + (intervalNs_ - credit);
}

}  // namespace echohelper
