// What the helper accepts as the answer to a probe, fed with packets the lab builds.
#include "icmp_packet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lab_config.h"
#include "lab_packets.h"
#include "responder_behaviour.h"

namespace {

using namespace echohelper;

uint32_t Addr(const char* text) { return inet_addr(text); }

constexpr uint16_t kId = 0x1234;
const std::vector<uint8_t> kPayload(32, 0xAA);
const uint32_t kSelf = Addr("198.19.255.254");

// A probe to `host` with sequence `seq`, as it leaves our host.
std::vector<uint8_t> Request(const char* host, uint16_t seq) {
    return lab::BuildIpPacket(kSelf, Addr(host), 64, BuildEchoRequest(kId, seq, kPayload));
}

ProbeKey Key(const char* host, uint16_t seq) { return {kId, seq, Addr(host), kPayload}; }

// What the lab sends back for one request to `host` under `config`, in send order.
std::vector<std::vector<uint8_t>> Responses(const std::string& config, const char* host,
                                            uint16_t seq, int earlierRequests = 0) {
    std::string error;
    auto parsed = lab::LabConfig::Parse(config, error);
    EXPECT_TRUE(parsed) << error;
    lab::Responder responder(*parsed);
    for (int i = 0; i < earlierRequests; ++i) {
        responder.Handle(Request(host, static_cast<uint16_t>(seq - earlierRequests + i)));
    }
    std::vector<std::vector<uint8_t>> out;
    for (auto& o : responder.Handle(Request(host, seq))) out.push_back(std::move(o.packet));
    return out;
}

// How a datagram socket would see `packet`: the kernel drops what fails its checks and
// hands over the ICMP message with the sender's address and TTL.
std::optional<IcmpEvent> AsDatagram(const std::vector<uint8_t>& packet) {
    if (!ParseRawPacket(packet)) return std::nullopt;  // the kernel verifies checksums too
    size_t ihl = static_cast<size_t>(packet[0] & 0x0f) * 4;
    uint32_t from;
    std::memcpy(&from, &packet[12], 4);
    return ParseDatagramReply(std::span(packet).subspan(ihl), from, packet[8]);
}

TEST(InternetChecksum, MatchesTheWorkedExample) {
    const uint8_t bytes[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    EXPECT_EQ(InternetChecksum(bytes), 0x220d);
    const uint8_t odd[] = {0x01};
    EXPECT_EQ(InternetChecksum(odd), 0xfeff);
}

TEST(Matching, TheRightReplyAnswersInBothSocketKinds) {
    auto out = Responses("198.18.0.1 ttl=42\n", "198.18.0.1", 5);
    ASSERT_EQ(out.size(), 1u);
    auto raw = ParseRawPacket(out[0]);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->ttl, 42);
    EXPECT_EQ(raw->from, Addr("198.18.0.1"));
    EXPECT_TRUE(Answers(*raw, Key("198.18.0.1", 5)));
    EXPECT_FALSE(Answers(*raw, Key("198.18.0.1", 6)));  // a later probe's slot
    EXPECT_FALSE(Answers(*raw, Key("198.18.0.2", 5)));  // a probe to someone else
    auto dgram = AsDatagram(out[0]);
    ASSERT_TRUE(dgram);
    EXPECT_TRUE(Answers(*dgram, Key("198.18.0.1", 5)));
}

TEST(Matching, DecoysNeverAnswer) {
    const char* kinds[] = {"bad-checksum", "foreign-id", "wrong-source", "truncated",
                           "runt",         "stale",      "foreign-error"};
    for (const char* kind : kinds) {
        std::string config = std::string("198.18.0.1 decoy-only decoy=") + kind + "\n";
        auto out = Responses(config, "198.18.0.1", 9, /*earlierRequests=*/1);
        ASSERT_EQ(out.size(), 1u) << kind;
        if (auto raw = ParseRawPacket(out[0])) {
            EXPECT_FALSE(Answers(*raw, Key("198.18.0.1", 9))) << kind;
        }
        if (auto dgram = AsDatagram(out[0])) {
            EXPECT_FALSE(Answers(*dgram, Key("198.18.0.1", 9))) << kind;
        }
    }
}

TEST(Matching, AnErrorQuotingTheProbeAnswersWithTheRouter) {
    auto out = Responses("198.18.0.1 time-exceeded=198.19.0.2 ttl=61\n", "198.18.0.1", 3);
    ASSERT_EQ(out.size(), 1u);
    auto raw = ParseRawPacket(out[0]);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->kind, IcmpEvent::Kind::kError);
    EXPECT_EQ(raw->from, Addr("198.19.0.2"));
    EXPECT_EQ(raw->type, kTimeExceeded);
    EXPECT_EQ(raw->code, 0);
    EXPECT_EQ(raw->ttl, 61);
    EXPECT_TRUE(Answers(*raw, Key("198.18.0.1", 3)));
    EXPECT_FALSE(Answers(*raw, Key("198.18.0.1", 4)));

    // The same error as a datagram socket's error queue presents it.
    size_t ihl = static_cast<size_t>(out[0][0] & 0x0f) * 4;
    auto quoted = std::span(out[0]).subspan(ihl + 8 + 20);
    auto dgram =
        ParseDatagramError(quoted, Addr("198.18.0.1"), kTimeExceeded, 0, Addr("198.19.0.2"), 61);
    ASSERT_TRUE(dgram);
    EXPECT_TRUE(Answers(*dgram, Key("198.18.0.1", 3)));
    EXPECT_FALSE(ParseDatagramError(quoted, Addr("198.18.0.1"), 5, 0, Addr("198.19.0.2"), 61))
        << "a redirect is not an answer";
}

TEST(Matching, ErrorsQuotingTooLittleOrBrokenAreIgnored) {
    auto shortQuote = Responses("198.18.0.1 unreachable=198.19.0.1 quote=4\n", "198.18.0.1", 3);
    ASSERT_EQ(shortQuote.size(), 1u);
    EXPECT_FALSE(ParseRawPacket(shortQuote[0]));

    auto fine = Responses("198.18.0.1 unreachable=198.19.0.1 quote=40\n", "198.18.0.1", 3);
    ASSERT_EQ(fine.size(), 1u);
    auto event = ParseRawPacket(fine[0]);
    ASSERT_TRUE(event);
    EXPECT_TRUE(Answers(*event, Key("198.18.0.1", 3)));
    // Changed on the way, the error no longer checks out.
    auto broken = fine[0];
    broken.back() ^= 0xff;
    EXPECT_FALSE(ParseRawPacket(broken));
    // Quoted data that differs from what was sent belongs to another probe.
    auto other = broken;
    other[22] = other[23] = 0;
    uint16_t sum = InternetChecksum(std::span(other).subspan(20));
    other[22] = static_cast<uint8_t>(sum >> 8);
    other[23] = static_cast<uint8_t>(sum);
    auto otherEvent = ParseRawPacket(other);
    ASSERT_TRUE(otherEvent);
    EXPECT_FALSE(Answers(*otherEvent, Key("198.18.0.1", 3)));
}

TEST(Matching, RawPacketsWithBadHeadersAreIgnored) {
    auto good = Responses("198.18.0.1\n", "198.18.0.1", 1)[0];
    ASSERT_TRUE(ParseRawPacket(good));
    auto shortened = good;
    shortened.resize(good.size() - 1);  // total length now claims more than arrived
    EXPECT_FALSE(ParseRawPacket(shortened));
    auto badHeader = good;
    badHeader[8] ^= 1;  // TTL changed without the header checksum
    EXPECT_FALSE(ParseRawPacket(badHeader));
    auto notIcmp = good;
    notIcmp[9] = 17;
    EXPECT_FALSE(ParseRawPacket(notIcmp));
    EXPECT_FALSE(ParseRawPacket(std::span(good).subspan(0, 10)));
}

}  // namespace
