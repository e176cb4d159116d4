// The raw socket's kernel filter, run by the kernel itself: attached to one end of a local
// datagram socket pair, it sees each packet sent through the pair as a raw ICMP socket would
// see it (from the IP header on). No privilege needed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "icmp_packet.h"
#include "icmp_socket.h"
#include "lab_packets.h"

namespace {

using namespace echohelper;

constexpr uint16_t kId = 0x4d2e;
const uint32_t kSelf = inet_addr("198.19.255.254");
const uint32_t kHost = inet_addr("198.18.0.1");
const uint32_t kRouter = inet_addr("198.19.0.1");

std::vector<uint8_t> Request(uint16_t id) {
    std::vector<uint8_t> payload(32, 0xAA);
    return lab::BuildIpPacket(kSelf, kHost, 64, BuildEchoRequest(id, 7, payload));
}

// Four bytes of IP options (no-ops) after the fixed header of an IPv4 packet at `at`.
std::vector<uint8_t> WithOptions(std::vector<uint8_t> packet, size_t at) {
    packet.insert(packet.begin() + static_cast<ptrdiff_t>(at + kIpHeaderMin), 4, 1);
    packet[at] = static_cast<uint8_t>(packet[at] + 1);
    return packet;
}

TEST(EchoFilter, PassesOnlyOurRepliesAndErrorsAboutOurRequests) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv), 0);
    std::vector<sock_filter> code = EchoFilter(kId);
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    ASSERT_EQ(setsockopt(sv[1], SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program), 0);

    auto ours = Request(kId);
    auto theirs = Request(kId ^ 1);
    auto error = [](const std::vector<uint8_t>& request, uint8_t type, uint32_t quote = 8) {
        return lab::BuildError(request, kRouter, type, 0, 64, quote);
    };
    // A UDP datagram, and one quoted in an unreachable: protocol 17 instead of 1.
    auto udp = ours;
    udp[9] = 17;
    auto udpError = error(ours, kDestUnreachable);
    udpError[kIpHeaderMin + kIcmpHeaderSize + 9] = 17;

    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        bool passes;
    };
    const Case cases[] = {
        {"our echo reply", lab::BuildEchoReply(ours, 64), true},
        {"another program's echo reply", lab::BuildEchoReply(theirs, 64), false},
        {"an echo request", ours, false},
        {"unreachable quoting ours", error(ours, kDestUnreachable), true},
        {"time exceeded quoting ours", error(ours, kTimeExceeded), true},
        {"parameter problem quoting ours", error(ours, kParameterProblem), true},
        {"unreachable quoting theirs", error(theirs, kDestUnreachable), false},
        {"time exceeded quoting theirs", error(theirs, kTimeExceeded), false},
        {"redirect quoting ours", error(ours, 5), false},
        {"a UDP datagram", udp, false},
        {"unreachable quoting a UDP datagram", udpError, false},
        {"unreachable quoting no ICMP header", error(ours, kDestUnreachable, 0), false},
        {"unreachable quoting ours, options outside", WithOptions(error(ours, 3), 0), true},
        {"unreachable quoting ours, options inside",
         WithOptions(error(ours, 3), kIpHeaderMin + kIcmpHeaderSize), true},
        {"unreachable quoting theirs, options inside",
         WithOptions(error(theirs, 3), kIpHeaderMin + kIcmpHeaderSize), false},
        {"our reply, options", WithOptions(lab::BuildEchoReply(ours, 64), 0), true},
        {"a runt", std::vector<uint8_t>(ours.begin(), ours.begin() + 22), false},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.packet.empty()) << c.what;
        ASSERT_EQ(send(sv[0], c.packet.data(), c.packet.size(), 0),
                  static_cast<ssize_t>(c.packet.size()));
        uint8_t buffer[2048];
        ssize_t n = recv(sv[1], buffer, sizeof buffer, MSG_DONTWAIT);
        EXPECT_EQ(n >= 0, c.passes) << c.what;
        if (n >= 0) {
            EXPECT_EQ(n, static_cast<ssize_t>(c.packet.size())) << c.what << ": cut short";
        }
    }
    close(sv[0]);
    close(sv[1]);
}

}  // namespace
