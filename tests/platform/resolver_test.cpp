#include "platform/resolver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Only texts that resolve without asking a name server: numbers and /etc/hosts entries.
struct Case {
    const char* name;  // the case's test name: printed pointers would change from run to run
    const char* text;
    bool resolves;
    const char* expected;  // dotted form of the result
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ResolverCases : public ::testing::TestWithParam<Case> {};

TEST_P(ResolverCases, GivesTheFirstIPv4AddressInNetworkOrder) {
    const Case& c = GetParam();
    const std::optional<Ipv4Address> address = ResolveIPv4(c.text);
    ASSERT_EQ(address.has_value(), c.resolves);
    if (!c.resolves) return;
    in_addr in{};
    ASSERT_EQ(inet_pton(AF_INET, c.expected, &in), 1);
    EXPECT_EQ(address->NetworkOrder(), in.s_addr);
}

INSTANTIATE_TEST_SUITE_P(Texts, ResolverCases,
                         ::testing::Values(Case{"Loopback", "127.0.0.1", true, "127.0.0.1"},
                                           Case{"LabAddress", "198.18.3.4", true, "198.18.3.4"},
                                           Case{"HostName", "localhost", true, "127.0.0.1"},
                                           Case{"ShortNumericForm", "127.1", true, "127.0.0.1"},
                                           Case{"EmptyText", "", false, nullptr}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(Resolver, FirstOctetLiesInTheLowestByte) {
    const std::optional<Ipv4Address> address = ResolveIPv4("10.20.30.40");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->NetworkOrder() & 0xFF, 10u);
    EXPECT_EQ(address->NetworkOrder() >> 24, 40u);
}

// What the name service itself makes of a text: the first IPv4 address, or nothing.
std::optional<uint32_t> ByGetaddrinfo(const char* text) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &result) != 0 || !result) return std::nullopt;
    const uint32_t address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return address;
}

// Dotted addresses skip the name service; every text must still come out as it would from it,
// the edge forms (octal, hexadecimal, short, trailing blank) included.
TEST(Resolver, DottedTextsResolveAsTheNameServiceDoes) {
    for (const char* text : {"1.2.3.4", "0.0.0.0", "255.255.255.255", "198.18.64.7", "010.0.0.1",
                             "0x7f.0.0.1", "127.1", "1.2.3.4 ", "1.2.3.256", "1.2.3", "1..2.3",
                             "1.2.3.4.5", "-1.2.3.4", "localhost"}) {
        SCOPED_TRACE(text);
        const std::optional<uint32_t> expected = ByGetaddrinfo(text);
        const std::optional<Ipv4Address> address = ResolveIPv4(text);
        ASSERT_EQ(address.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(address->NetworkOrder(), *expected);
        }
    }
}

TEST(Resolver, ManyThreadsResolveAtOnce) {
    constexpr int kThreads = 32;
    constexpr int kEach = 50;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string text = "198.18.0." + std::to_string(t);
            for (int i = 0; i < kEach; ++i) {
                const std::optional<Ipv4Address> address = ResolveIPv4(i % 2 ? text : "localhost");
                const uint32_t expected = i % 2 ? htonl(0xC6120000u | t) : htonl(0x7F000001u);
                if (!address || address->NetworkOrder() != expected) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace platform
