/*
 * Keeps per host the last answered round trip, a running sum of absolute differences between
 * consecutive answers, and their count; jitter is sum divided by count.
 */
#include "jitter_tracker.h"

void JitterTracker::Add(platform::Ipv4Address address, int32_t roundTrip) {
    if (roundTrip < 0) {
        // A loss creates no host: the first answer starts it.
        return;
    }
    Host& h = hosts_[address];
    // Example: answers 20, 30, 25 give a sum of 10 + 5 = 15 over 2 pairs, so a jitter of 7.5.
    if (h.last >= 0) {
        h.sum +=
            static_cast<uint64_t>(roundTrip > h.last ? roundTrip - h.last : h.last - roundTrip);
        ++h.pairs;
    }
    h.last = roundTrip;
}

std::optional<double> JitterTracker::JitterOf(platform::Ipv4Address address) const {
    auto found = hosts_.find(address);
    if (found == hosts_.end() || found->second.pairs == 0) return std::nullopt;
    return static_cast<double>(found->second.sum) / found->second.pairs;
}
