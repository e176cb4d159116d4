#include "echo/restart_policy.h"

#include <algorithm>

namespace platform::echo {
namespace {

// After a failed start, sends fail at once for this long instead of starting helpers in a loop.
constexpr auto kRestartPause = std::chrono::seconds(1);
// Helpers that end in a row without answering: the second waits kRestartPause, each further
// one twice as long as the one before, up to this.
constexpr auto kLongestRestartPause = std::chrono::seconds(60);

}  // namespace

bool RestartPolicy::MayStart(Clock::time_point now) const {
    if (failedBefore_ && now - lastFailure_ < kRestartPause) return false;
    return now - lastQuickDeath_ >= QuickDeathPause();
}

void RestartPolicy::Started() {
    failedBefore_ = false;
    if (quickDeaths_ == 0) outageReported_ = false;
}

bool RestartPolicy::StartFailed(Clock::time_point now, bool atStartUp) {
    failedBefore_ = true;
    lastFailure_ = now;
    // The start-up check reports its own failure; a call in use reports the first of an outage.
    if (atStartUp || outageReported_) return false;
    outageReported_ = true;
    return true;
}

bool RestartPolicy::Ended(bool answeredAny, Clock::time_point now, bool atStartUp) {
    if (answeredAny) {
        quickDeaths_ = 0;
        outageReported_ = false;
        return false;
    }
    ++quickDeaths_;
    lastQuickDeath_ = now;
    // The start-up check reports its own failure, if it has one.
    if (quickDeaths_ < 2 || outageReported_ || atStartUp) return false;
    outageReported_ = true;
    return true;
}

void RestartPolicy::Stopped() {
    quickDeaths_ = 0;
    lastQuickDeath_ = {};
}

// How long to wait before starting a helper after quickDeaths_ ended without answering.
RestartPolicy::Clock::duration RestartPolicy::QuickDeathPause() const {
    if (quickDeaths_ < 2) return Clock::duration::zero();
    Clock::duration pause = kRestartPause;
    for (int i = 2; i < quickDeaths_ && pause < kLongestRestartPause; ++i) pause *= 2;
    return std::min<Clock::duration>(pause, kLongestRestartPause);
}

}  // namespace platform::echo
