// The lab's config and its per-request decisions, without a network.
#include "lab_config.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "icmp_packet.h"

namespace {

uint32_t Addr(const char* text) { return inet_addr(text); }

lab::LabConfig Config(const std::string& text) {
    std::string error;
    auto config = lab::LabConfig::Parse(text, error);
    EXPECT_TRUE(config) << error;
    return config ? *config : lab::LabConfig{};
}

std::vector<uint8_t> Request(const char* to, uint16_t seq) {
    const uint8_t data[32] = {};
    return lab::BuildIpPacket(Addr("198.19.255.254"), Addr(to), 64,
                              echohelper::BuildEchoRequest(7, seq, data));
}

// '1' for each of `n` requests that got at least one packet back, '0' otherwise.
std::string Answered(lab::Responder& responder, const char* host, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += responder.Handle(Request(host, static_cast<uint16_t>(i))).empty() ? '0' : '1';
    }
    return out;
}

TEST(LabConfig, RefusesBadLinesAndSaysWhich) {
    const std::pair<const char*, const char*> cases[] = {
        {"198.18.0.1 delay=x", "line 1: delay"},
        {"# hosts\n\nbogus delay=1", "line 3: bad address"},
        {"198.18.0.0/33", "bad address"},
        {"198.18.0.1 loss=2", "loss"},
        {"198.18.0.1 pattern=12", "pattern"},
        {"198.18.0.1 decoy=bad-checksum,nope", "unknown decoy nope"},
        {"198.18.0.1 unreachable=router", "unreachable"},
        {"198.18.0.1 frobnicate", "unknown key frobnicate"},
        {"198.18.0.1 ttl=256", "ttl"},
    };
    for (const auto& [text, why] : cases) {
        std::string error;
        EXPECT_FALSE(lab::LabConfig::Parse(text, error)) << text;
        EXPECT_NE(error.find(why), std::string::npos) << text << " -> " << error;
    }
}

TEST(LabConfig, TheMostSpecificLineApplies) {
    auto config = Config(
        "198.18.0.0/15 delay=5\n"
        "198.18.1.0/24 delay=7  # comment\n"
        "198.18.1.9 silent\n");
    ASSERT_TRUE(config.Find(Addr("198.18.1.9")));
    EXPECT_TRUE(config.Find(Addr("198.18.1.9"))->silent);
    EXPECT_EQ(config.Find(Addr("198.18.1.8"))->delayMs, 7u);
    EXPECT_EQ(config.Find(Addr("198.19.2.1"))->delayMs, 5u);
    EXPECT_EQ(config.Find(Addr("10.0.0.1")), nullptr);
}

TEST(Responder, LossFollowsTheConfiguredPattern) {
    lab::Responder responder(
        Config("198.18.0.1 drop-every=3\n"
               "198.18.0.2 pattern=1101\n"
               "198.18.0.3 silent\n"
               "198.18.0.5 loss=1\n"));
    EXPECT_EQ(Answered(responder, "198.18.0.1", 8), "11011011");
    EXPECT_EQ(Answered(responder, "198.18.0.2", 8), "11011101");
    EXPECT_EQ(Answered(responder, "198.18.0.3", 3), "000");
    EXPECT_EQ(Answered(responder, "198.18.0.4", 3), "000");  // not configured at all
    EXPECT_EQ(Answered(responder, "198.18.0.5", 3), "000");
}

TEST(Responder, RandomLossIsRepeatableForASeed) {
    const std::string text = "198.18.0.1 loss=0.5 seed=9\n";
    lab::Responder a(Config(text)), b(Config(text));
    std::string first = Answered(a, "198.18.0.1", 40);
    EXPECT_EQ(first, Answered(b, "198.18.0.1", 40));
    EXPECT_NE(first.find('0'), std::string::npos);
    EXPECT_NE(first.find('1'), std::string::npos);
}

TEST(Responder, DelayJitterAndDuplicatesSetTheSendTimes) {
    lab::Responder responder(
        Config("198.18.0.1 delay=100 jitter=10\n"
               "198.18.0.2 delay=100 duplicate=2 duplicate-gap=50\n"));
    constexpr int64_t kMs = 1000000;
    for (int i = 0; i < 20; ++i) {
        auto out = responder.Handle(Request("198.18.0.1", static_cast<uint16_t>(i)));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_GE(out[0].delayNs, 90 * kMs);
        EXPECT_LE(out[0].delayNs, 110 * kMs);
    }
    auto out = responder.Handle(Request("198.18.0.2", 1));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].delayNs, 100 * kMs);
    EXPECT_EQ(out[1].delayNs, 150 * kMs);
    EXPECT_EQ(out[2].delayNs, 200 * kMs);
    EXPECT_EQ(out[0].packet, out[2].packet);
}

}  // namespace
