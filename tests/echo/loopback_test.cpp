// The real helper on this machine, probing loopback only. Needs a way to open an ICMP socket
// (root, the helper's file capability, or ping_group_range): without the right, or on a system
// without ICMP sockets, it is skipped (a failure where CI is set); any other start-up failure
// is the helper's fault and fails.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "echo/echo_client.h"
#include "echo/echo_service.h"
#include "tests/support/ci.h"

namespace {

using namespace platform;

TEST(Loopback, EchoToLoopbackIsAnsweredByLoopback) {
    EchoHandle handle = IcmpCreateFile();
    ASSERT_NE(handle, nullptr);
    const uint8_t data[32] = {0xAA, 0xAA, 0xAA};
    for (const char* host : {"127.0.0.1", "127.0.0.53", "127.255.255.254"}) {
        IcmpEchoReply reply{};
        ASSERT_EQ(IcmpSendEcho(handle, inet_addr(host), data, sizeof data, &reply, 1000), 1u)
            << host;
        EXPECT_EQ(reply.address, inet_addr(host));
        EXPECT_EQ(reply.status, 0u);
        // How fast loopback answers is a figure of bench/echo, not a condition here.
        EXPECT_LT(reply.roundTripTime, 1000u);
        EXPECT_GT(reply.ttl, 0);
    }
    EXPECT_TRUE(IcmpCloseHandle(handle));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    SetEchoHelperPath(ECHO_HELPER);
    EchoServiceStatus status = StartEchoService();
    if (!status.ok) {
        const bool notHere = status.failure == EchoStartFailure::kPermission ||
                             status.failure == EchoStartFailure::kUnsupported;
        const std::string what = DescribeStartFailure(status);
        if (notHere) return support::SkipExitCode("echo_loopback_test", what);
        std::fprintf(stderr, "echo_loopback_test: FAILED: the helper did not start: %s\n",
                     what.c_str());
        return 1;
    }
    std::printf("helper socket: %s\n", status.mode.c_str());
    return RUN_ALL_TESTS();
}
