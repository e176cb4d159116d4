/*
 * Lowers the soft open-file limit to 32, then checks four things about RaiseOpenFileLimit: it
 * lifts the soft limit to the hard limit, leaves the hard limit unchanged, returns the new soft
 * limit, and returns the same value on a second call.
 */
#include "platform/fd_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/support/gtest_support.h"

namespace platform {
namespace {

TEST(FdLimit, RaisesTheSoftLimitToTheHardLimit) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // A hard limit of at least 64 guarantees that setting the soft limit to 32 is a real
    // reduction, so the raise can be observed.
    if (before.rlim_max < 64) SKIP_OR_FAIL("hard open-file limit too small to lower");
    rlimit lowered = before;
    lowered.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const uint64_t reported = RaiseOpenFileLimit();

    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
    EXPECT_EQ(reported, static_cast<uint64_t>(after.rlim_cur));
    EXPECT_EQ(RaiseOpenFileLimit(), reported) << "a second call changes nothing";
}

}  // namespace
}  // namespace platform
