#pragma once
#include <chrono>

// When the echo client may start a helper again, and which failure is an outage to report.
// A helper that failed to start is not started again for a pause; helpers that end in a row
// without answering anything (one the kernel or a container's profile stops right after its
// greeting) wait a pause that doubles each time. Each outage is reported once, by the call
// that finds it; the start-up check reports its own failure to its caller instead. Not
// thread-safe: its owner calls it under its own lock.
namespace platform::echo {

class RestartPolicy {
public:
    using Clock = std::chrono::steady_clock;

    // Whether a call in use may start a helper at `now`. The start-up check does not ask.
    bool MayStart(Clock::time_point now) const;

    // A helper has started.
    void Started();
    // Starting one failed. True when this begins an outage that nobody has been told of yet.
    bool StartFailed(Clock::time_point now, bool atStartUp);
    // The running helper has ended, having answered something or not. True when this begins
    // an outage that nobody has been told of yet: the second helper in a row that ended
    // without answering anything.
    bool Ended(bool answeredAny, Clock::time_point now, bool atStartUp);
    // The helper was ended on purpose: the next one starts afresh.
    void Stopped();

    // Helpers in a row that ended without answering anything.
    int QuickDeaths() const { return quickDeaths_; }

private:
    Clock::duration QuickDeathPause() const;

    bool failedBefore_ = false;
    Clock::time_point lastFailure_;
    // Whether the current outage has been reported; cleared when a helper starts, or, after
    // helpers that ended without answering, when one has answered.
    bool outageReported_ = false;
    int quickDeaths_ = 0;
    Clock::time_point lastQuickDeath_;
};

}  // namespace platform::echo
