// The lab's config and its per-request decisions, without a network.
#include "lab_config.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "icmp_packet.h"
#include "lab_packets.h"
#include "responder_behaviour.h"

namespace {

// inet_addr gives the address in network byte order, the form used below both for config lookups
// and for the packets' address fields.
uint32_t Addr(const char* text) { return inet_addr(text); }

// On a parse failure the test is marked failed with the parser's message and an empty config is
// returned, so callers need no check of their own.
lab::LabConfig Config(const std::string& text) {
    std::string error;
    auto config = lab::LabConfig::Parse(text, error);
    EXPECT_TRUE(config) << error;
    return config ? *config : lab::LabConfig{};
}

std::vector<uint8_t> Request(const char* to, uint16_t seq, uint8_t ttl = 64) {
    const uint8_t data[32] = {};
    return lab::BuildIpPacket(Addr("198.19.255.254"), Addr(to), ttl,
                              echohelper::BuildEchoRequest(7, seq, data));
}

// '1' for each of `n` requests that got at least one packet back, '0' otherwise.
std::string Answered(lab::Responder& responder, const char* host, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        // An empty result from Handle means the responder dropped that request.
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
        {"198.18.0.1 route=198.19.0.1,x", "route"},
        {"198.18.0.1 route=", "route"},
    };
    for (const auto& [text, why] : cases) {
        std::string error;
        // Parse must return nothing for every case.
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
    // drop-every=3 drops requests 2 and 5 of 0 to 7; pattern=1101 repeats, so its fourth character
    // answers request 3 and its third drops requests 2 and 6.
    EXPECT_EQ(Answered(responder, "198.18.0.1", 8), "11011011");
    EXPECT_EQ(Answered(responder, "198.18.0.2", 8), "11011101");
    EXPECT_EQ(Answered(responder, "198.18.0.3", 3), "000");
    EXPECT_EQ(Answered(responder, "198.18.0.4", 3), "000");  // not configured at all
    EXPECT_EQ(Answered(responder, "198.18.0.5", 3), "000");
}

TEST(Responder, RandomLossIsRepeatableForASeed) {
    const std::string text = "198.18.0.1 loss=0.5 seed=9\n";
    // Two responders built from the same text and seed must lose exactly the same requests.
    lab::Responder a(Config(text)), b(Config(text));
    std::string first = Answered(a, "198.18.0.1", 40);
    EXPECT_EQ(first, Answered(b, "198.18.0.1", 40));
    // A loss of 0.5 over 40 requests should show both outcomes; all answered or all lost would
    // mean the seeded loss was not applied.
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
        // jitter=10 around delay=100 allows any send time from 90 to 110 ms.
        EXPECT_GE(out[0].delayNs, 90 * kMs);
        EXPECT_LE(out[0].delayNs, 110 * kMs);
    }
    auto out = responder.Handle(Request("198.18.0.2", 1));
    ASSERT_EQ(out.size(), 3u);
    // duplicate=2 adds two copies after the reply, each duplicate-gap later: 100, 150 and 200 ms.
    EXPECT_EQ(out[0].delayNs, 100 * kMs);
    EXPECT_EQ(out[1].delayNs, 150 * kMs);
    EXPECT_EQ(out[2].delayNs, 200 * kMs);
    EXPECT_EQ(out[0].packet, out[2].packet);
}

TEST(Responder, EachHopOfARouteAnswersForItsTtlAsItsOwnLineSays) {
    // Hop 1 has no line of its own (answers at once), hop 2 is silent, hop 3 loses every other
    // request and takes 30 ms; the host answers TTL 4 and above.
    lab::Responder responder(
        Config("198.19.7.2 silent\n"
               "198.19.7.3 delay=30 pattern=10 ttl=250\n"
               "198.18.7.1 delay=50 route=198.19.7.1,198.19.7.2,198.19.7.3\n"));
    constexpr int64_t kMs = 1000000;
    // Four sequence numbers give hop 3's pattern=10 two answered and two dropped requests.
    for (uint16_t seq = 0; seq < 4; ++seq) {
        auto hop1 = responder.Handle(Request("198.18.7.1", seq, 1));
        ASSERT_EQ(hop1.size(), 1u);
        // Hop 1 has no line of its own, so its time-exceeded error goes out with no delay.
        EXPECT_EQ(hop1[0].delayNs, 0);
        auto event = echohelper::ParseRawPacket(hop1[0].packet);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->kind, echohelper::IcmpEvent::Kind::kError);
        EXPECT_EQ(event->type, echohelper::kTimeExceeded);
        EXPECT_EQ(event->from, Addr("198.19.7.1"));
        EXPECT_EQ(event->target, Addr("198.18.7.1"));
        EXPECT_EQ(event->seq, seq);

        EXPECT_TRUE(responder.Handle(Request("198.18.7.1", seq, 2)).empty());

        auto hop3 = responder.Handle(Request("198.18.7.1", seq, 3));
        // pattern=10 answers even sequence numbers only: 0 and 2 get a packet, 1 and 3 none.
        ASSERT_EQ(hop3.size(), seq % 2 == 0 ? 1u : 0u) << seq;
        if (!hop3.empty()) {
            EXPECT_EQ(hop3[0].delayNs, 30 * kMs);
            // Byte 8 of the IPv4 header is its TTL, so hop 3's ttl=250 shows there.
            EXPECT_EQ(hop3[0].packet[8], 250);
            EXPECT_EQ(echohelper::ParseRawPacket(hop3[0].packet)->from, Addr("198.19.7.3"));
        }
        // A TTL of 4 is the first to pass all three hops; the host then answers with its own
        // line's 50 ms delay.
        for (uint8_t ttl : {4, 5, 64}) {
            auto host = responder.Handle(Request("198.18.7.1", seq, ttl));
            ASSERT_EQ(host.size(), 1u);
            EXPECT_EQ(host[0].delayNs, 50 * kMs);
            EXPECT_EQ(echohelper::ParseRawPacket(host[0].packet)->kind,
                      echohelper::IcmpEvent::Kind::kEchoReply);
        }
    }
}

}  // namespace
