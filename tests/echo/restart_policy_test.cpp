// The echo client's restart rules on a clock of the test's own: the pause after a failed
// start, the growing pause after helpers that end at once, and each outage told once.
#include "echo/restart_policy.h"

#include <gtest/gtest.h>

namespace {

using platform::echo::RestartPolicy;
using std::chrono::milliseconds;
using std::chrono::seconds;

const RestartPolicy::Clock::time_point kStart = RestartPolicy::Clock::time_point{} + seconds(3600);

TEST(RestartPolicy, AfterAFailedStartCallsWaitASecondAndTheOutageIsToldOnce) {
    RestartPolicy policy;
    auto t = kStart;
    EXPECT_TRUE(policy.MayStart(t));
    EXPECT_TRUE(policy.StartFailed(t, false));
    EXPECT_FALSE(policy.MayStart(t + milliseconds(999)));
    EXPECT_TRUE(policy.MayStart(t + seconds(1)));
    t += seconds(1);
    EXPECT_FALSE(policy.StartFailed(t, false)) << "the same outage, told again";
    t += seconds(1);
    policy.Started();
    EXPECT_TRUE(policy.MayStart(t));
    EXPECT_TRUE(policy.StartFailed(t + seconds(5), false)) << "a new outage, untold";
}

// The start-up check reports its own failure to its caller; a call in use later tells it.
TEST(RestartPolicy, TheStartUpCheckTellsNobody) {
    RestartPolicy policy;
    EXPECT_FALSE(policy.StartFailed(kStart, true));
    EXPECT_TRUE(policy.StartFailed(kStart + seconds(2), false));
    policy.Started();
    EXPECT_FALSE(policy.Ended(false, kStart + seconds(3), false));
    policy.Started();
    EXPECT_FALSE(policy.Ended(false, kStart + seconds(4), true));
    policy.Started();
    EXPECT_TRUE(policy.Ended(false, kStart + seconds(9), false));
}

// Helpers that end without answering, one after another: from the second on, the next start
// waits 1 s, then twice as long each time, up to a minute; only the second is told.
TEST(RestartPolicy, HelpersThatEndAtOnceWaitAPauseThatDoublesUpToAMinute) {
    struct Case {
        int ended;  // helpers in a row that ended without answering
        seconds pause;
        bool told;
    };
    const Case cases[] = {
        {1, seconds(0), false},  {2, seconds(1), true},   {3, seconds(2), false},
        {4, seconds(4), false},  {5, seconds(8), false},  {6, seconds(16), false},
        {7, seconds(32), false}, {8, seconds(60), false}, {9, seconds(60), false},
    };
    RestartPolicy policy;
    auto t = kStart;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ended);
        policy.Started();
        t += seconds(100);
        EXPECT_EQ(policy.Ended(false, t, false), c.told);
        EXPECT_EQ(policy.QuickDeaths(), c.ended);
        if (c.pause > seconds(0)) {
            EXPECT_FALSE(policy.MayStart(t + c.pause - milliseconds(1)));
        }
        EXPECT_TRUE(policy.MayStart(t + c.pause));
    }
}

// A helper that answered, or one ended on purpose, ends the run: the next helpers that end at
// once start it over, and the outage they make is told again.
TEST(RestartPolicy, AnAnswerOrADeliberateStopStartsTheCountAfresh) {
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "answered");
        RestartPolicy policy;
        auto t = kStart;
        policy.Started();
        EXPECT_FALSE(policy.Ended(false, t, false));
        policy.Started();
        EXPECT_TRUE(policy.Ended(false, t += seconds(1), false));
        policy.Started();
        if (stopped) {
            policy.Stopped();
            EXPECT_TRUE(policy.MayStart(t));
            policy.Started();
            EXPECT_FALSE(policy.Ended(true, t, false));
        } else {
            EXPECT_FALSE(policy.Ended(true, t += seconds(5), false));
        }
        EXPECT_EQ(policy.QuickDeaths(), 0);
        EXPECT_TRUE(policy.MayStart(t));
        policy.Started();
        EXPECT_FALSE(policy.Ended(false, t += seconds(1), false));
        policy.Started();
        EXPECT_TRUE(policy.Ended(false, t += seconds(1), false));
    }
}

}  // namespace
