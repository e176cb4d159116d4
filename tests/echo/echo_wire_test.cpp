// The line protocol between the echo client and the helper.
#include "echo/echo_wire.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

using namespace platform::echo_wire;
using platform::Ipv4Address;

// The C library's reading, apart from the parser under test.
Ipv4Address Addr(const char* text) { return Ipv4Address::FromNetworkOrder(inet_addr(text)); }

// A fill payload is a count and one byte in two hex digits, repeated that many times; a hex
// payload is pairs of digits in either case, and an empty hex payload is allowed. A token may hold
// dots and dashes.
TEST(EchoWire, ParsesBothPayloadForms) {
    auto fill = ParseRequest("echo 17 198.18.0.1 5000 fill:32:aa");
    ASSERT_TRUE(fill.request) << fill.error;
    EXPECT_EQ(fill.request->token, "17");
    EXPECT_EQ(fill.request->address, Addr("198.18.0.1"));
    EXPECT_EQ(fill.request->timeoutMs, 5000u);
    EXPECT_EQ(fill.request->payload, std::vector<uint8_t>(32, 0xaa));

    // "00FF7f" mixes upper and lower case and still reads as the three bytes 0x00, 0xff and 0x7f.
    auto hex = ParseRequest("echo a.b-c 127.0.0.1 1 hex:00FF7f");
    ASSERT_TRUE(hex.request) << hex.error;
    EXPECT_EQ(hex.request->payload, (std::vector<uint8_t>{0x00, 0xff, 0x7f}));

    auto empty = ParseRequest("echo x 127.0.0.1 10000 hex:");
    ASSERT_TRUE(empty.request) << empty.error;
    EXPECT_TRUE(empty.request->payload.empty());
}

// Every malformed line is refused with some error text; the token reported is "-" while the line
// fails before a usable token is read, and the token itself once it has been.
TEST(EchoWire, RefusesMalformedRequestsNamingTheTokenWhenItHasOne) {
    // A wrong-case verb, the token "-" and a 65-character token report "-"; once "t" is read, a
    // leading zero in an octet or the time-out, a three-part address, 10001 ms, a single hex
    // digit, an unknown payload form, a doubled or trailing space and any control byte all report
    // "t".
    const std::pair<std::string, std::string> cases[] = {
        {"", "-"},
        {"echo", "-"},
        {"ECHO t 127.0.0.1 1 hex:", "-"},
        {"echo - 127.0.0.1 1 hex:", "-"},
        {"echo " + std::string(65, 't') + " 127.0.0.1 1 hex:", "-"},
        {"echo t 127.0.0.01 1 hex:", "t"},
        {"echo t 127.0.0 1 hex:", "t"},
        {"echo t 0.1.2.3 1 hex:", "t"},
        {"echo t 255.255.255.255 1 hex:", "t"},
        {"echo t 127.0.0.1 10001 hex:", "t"},
        {"echo t 127.0.0.1 0100 hex:", "t"},
        {"echo t 127.0.0.1 -1 hex:", "t"},
        {"echo t 127.0.0.1 1 hex:0g", "t"},
        {"echo t 127.0.0.1 1 fill:1473:00", "t"},
        {"echo t 127.0.0.1 1 fill:1:0", "t"},
        {"echo t 127.0.0.1 1 fill:1", "t"},
        {"echo t 127.0.0.1 1 raw:00", "t"},
        {"echo t 127.0.0.1 1 hex: ", "t"},
        {"echo t  127.0.0.1 1 hex:", "t"},
        // Control bytes: a NUL would end the address for inet_pton, which then probed
        // 127.0.0.1; a CR, a tab or DEL anywhere is refused as well.
        {std::string("echo t 127.0.0.1\0zz 1 hex:", 26), "t"},
        {std::string("echo t 127.0.0.1 1 hex:00\0", 26), "t"},
        {"echo t 127.0.0.1 1 hex:00\r", "t"},
        {"echo t 127.0.0.1 1\t hex:", "t"},
        {"echo t 127.0.0.1 1 fill:1:aa\x7f", "t"},
        {"echo t\x01 127.0.0.1 1 hex:", "-"},
    };
    for (const auto& [line, token] : cases) {
        auto parsed = ParseRequest(line);
        EXPECT_FALSE(parsed.request) << line;
        EXPECT_EQ(parsed.token, token) << line;
        EXPECT_FALSE(parsed.error.empty()) << line;
    }
}

TEST(EchoWire, OnlyUnicastIsProbeableJudgedByTheFirstNumber) {
    // Each refused address has a probeable twin with the same numbers in another order, so
    // that looking at the wrong octet shows.
    const std::pair<Ipv4Address, bool> cases[] = {
        {Ipv4Address::FromOctets(0, 1, 2, 3), false},
        {Ipv4Address::FromOctets(3, 2, 1, 0), true},
        {Ipv4Address::FromOctets(224, 0, 0, 1), false},
        {Ipv4Address::FromOctets(1, 0, 0, 224), true},
        {Ipv4Address::FromOctets(255, 255, 255, 255), false},
        {Ipv4Address::FromOctets(223, 255, 255, 255), true},
        {Ipv4Address::FromOctets(240, 1, 1, 1), false},
        {Ipv4Address::FromOctets(1, 1, 1, 240), true},
        {Ipv4Address{}, false},
        {Ipv4Address::FromOctets(127, 0, 0, 1), true},
        {Ipv4Address::FromOctets(198, 18, 0, 1), true},
    };
    // Each address also goes through ParseRequest, which must refuse exactly the ones IsProbeable
    // refuses and with the text "address is not unicast".
    for (const auto& [address, probeable] : cases) {
        EXPECT_EQ(IsProbeable(address), probeable) << address.ToString();
        auto parsed = ParseRequest("echo t " + address.ToString() + " 1 hex:");
        EXPECT_EQ(parsed.request.has_value(), probeable) << address.ToString();
        EXPECT_EQ(parsed.error, probeable ? "" : "address is not unicast") << address.ToString();
    }
}

TEST(EchoWire, LimitsAreRefusedWithTheLimitNamed) {
    // The largest payload and time-out pass; one more is refused with a text that says what
    // is allowed. A hex payload is held to the same limit as a fill.
    struct Case {
        std::string line;
        std::string error;  // empty: accepted
    };
    // 2 * kMaxPayload hex digits make exactly kMaxPayload bytes, the largest payload; appending
    // "bb" makes it one byte too many.
    const std::string hexAtLimit = "hex:" + std::string(2 * kMaxPayload, 'a');
    // Traced: 10000 ms and 1472 bytes pass, 10001 ms and 1473 bytes fail, and far larger values
    // fail with the same text naming the range.
    const Case cases[] = {
        {"echo t 127.0.0.1 10000 fill:1472:00", ""},
        {"echo t 127.0.0.1 10001 fill:32:00", "time-out must be 1 to 10000 ms"},
        {"echo t 127.0.0.1 600000 fill:32:00", "time-out must be 1 to 10000 ms"},
        {"echo t 127.0.0.1 5000 fill:1473:00", "payload must be 0 to 1472 bytes"},
        {"echo t 127.0.0.1 5000 fill:65507:00", "payload must be 0 to 1472 bytes"},
        {"echo t 127.0.0.1 5000 " + hexAtLimit, ""},
        {"echo t 127.0.0.1 5000 " + hexAtLimit + "bb", "payload must be 0 to 1472 bytes"},
    };
    for (const auto& c : cases) {
        auto parsed = ParseRequest(c.line);
        EXPECT_EQ(parsed.error, c.error) << c.line.substr(0, 60);
        EXPECT_EQ(parsed.request.has_value(), c.error.empty()) << c.line.substr(0, 60);
        // Every case fits within kMaxLineLength, so each refusal here comes from the value checked
        // and not from the line's length.
        EXPECT_LE(c.line.size(), kMaxLineLength);  // refused for its content, not its length
    }
}

// Without ttl= the request's ttl is 0; with it, only 1 to 64 in plain digits is taken, as the last
// field, once, in lower case and with nothing after it.
TEST(EchoWire, ATtlIsOptionalAndHeldTo1To64) {
    struct Case {
        std::string line;
        int ttl;  // -1: refused
    };
    const Case cases[] = {
        {"echo t 198.18.0.1 1000 fill:32:aa", 0},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=1", 1},
        {"echo t 198.18.0.1 1000 hex:0102 ttl=30", 30},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=64", 64},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=0", -1},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=65", -1},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=255", -1},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=01", -1},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=", -1},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=-1", -1},
        {"echo t 198.18.0.1 1000 fill:32:aa TTL=5", -1},
        {"echo t 198.18.0.1 1000 fill:32:aa tos=16", -1},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=5 tos=16", -1},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=5 ttl=6", -1},
        {"echo t 198.18.0.1 1000 fill:32:aa ttl=5 ", -1},
    };
    // The token is read as "t" even when the TTL is what gets the line refused.
    for (const auto& c : cases) {
        auto parsed = ParseRequest(c.line);
        EXPECT_EQ(parsed.request.has_value(), c.ttl >= 0) << c.line << ": " << parsed.error;
        EXPECT_EQ(parsed.token, "t") << c.line;
        if (parsed.request) {
            EXPECT_EQ(parsed.request->ttl, c.ttl) << c.line;
        }
    }
    EXPECT_EQ(ParseRequest("echo t 198.18.0.1 1000 fill:32:aa ttl=65").error,
              "ttl must be 1 to 64");
    // The longest request with a TTL still fits in a line.
    EchoRequest longest{std::string(kMaxTokenLength, 't'), Addr("255.255.255.254"), kMaxTimeoutMs,
                        std::vector<uint8_t>(kMaxPayload, 7), 64};
    // A uniform payload is written in the short fill form, so changing one byte forces hex: 1472
    // bytes become 2944 digits, the longest request, with the longest token, address text and
    // time-out as well.
    longest.payload[0] = 8;  // not uniform: written as hex
    EXPECT_LE(FormatRequest(longest).size(), kMaxLineLength);
    // The TTL is written as ttl=7 after the payload, the only place the parser takes it.
    EXPECT_EQ(FormatRequest({"1", Addr("10.1.2.3"), 5000, std::vector<uint8_t>(32, 0xaa), 7}),
              "echo 1 10.1.2.3 5000 fill:32:aa ttl=7");
}

// Each payload is written and read back twice, without a TTL and with 9, covering empty, one byte,
// uniform, mixed with 0 and 255, and the largest size.
TEST(EchoWire, RequestsSurviveTheRoundTrip) {
    const std::vector<std::vector<uint8_t>> payloads = {{},
                                                        {0xaa},
                                                        std::vector<uint8_t>(32, 0xaa),
                                                        {1, 2, 3, 0, 255},
                                                        std::vector<uint8_t>(kMaxPayload, 7)};
    for (const auto& payload : payloads) {
        // No TTL is given, so the request starts with ttl 0 and its line carries no ttl field.
        EchoRequest request{"tok", Addr("198.18.3.4"), 250, payload};
        std::string line = FormatRequest(request);
        EXPECT_LE(line.size(), kMaxLineLength);
        auto parsed = ParseRequest(line);
        ASSERT_TRUE(parsed.request) << parsed.error;
        EXPECT_EQ(parsed.request->payload, payload);
        EXPECT_EQ(parsed.request->address, request.address);
        EXPECT_EQ(parsed.request->timeoutMs, 250u);
        EXPECT_EQ(parsed.request->ttl, 0);
        request.ttl = 9;
        auto withTtl = ParseRequest(FormatRequest(request));
        ASSERT_TRUE(withTtl.request) << withTtl.error;
        EXPECT_EQ(withTtl.request->ttl, 9);
        EXPECT_EQ(withTtl.request->payload, payload);
    }
    // 32 bytes of 0xaa are written as fill:32:aa, and with ttl 0 no ttl= field appears.
    EXPECT_EQ(FormatRequest({"1", Addr("10.1.2.3"), 5000, std::vector<uint8_t>(32, 0xaa)}),
              "echo 1 10.1.2.3 5000 fill:32:aa");
}

// Each answer kind survives FormatAnswer and then ParseAnswer field by field; kinds with no
// address or numbers carry the default values through.
TEST(EchoWire, AnswersSurviveTheRoundTrip) {
    const Answer answers[] = {
        {AnswerKind::kReply, "1", Addr("198.18.0.1"), 0, 0, 25, 64, ""},
        {AnswerKind::kError, "2", Addr("198.19.0.1"), 3, 13, 0, 250, ""},
        {AnswerKind::kNoReply, "3", {}, 0, 0, 0, 0, ""},
        {AnswerKind::kFailed, "4", {}, 0, 0, 0, 0, "Network is unreachable"},
        {AnswerKind::kInvalid, "-", {}, 0, 0, 0, 0, "bad token"},
    };
    for (const auto& a : answers) {
        std::string line = FormatAnswer(a);
        auto back = ParseAnswer(line);
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(back->kind, a.kind) << line;
        EXPECT_EQ(back->token, a.token);
        EXPECT_EQ(back->address, a.address);
        EXPECT_EQ(back->type, a.type);
        EXPECT_EQ(back->code, a.code);
        EXPECT_EQ(back->rttMs, a.rttMs);
        EXPECT_EQ(back->ttl, a.ttl);
        EXPECT_EQ(back->reason, a.reason);
    }
    // An error line is kind, token, the router's address, type, code, round trip and TTL, in that
    // order.
    EXPECT_EQ(FormatAnswer(answers[1]), "error 2 198.19.0.1 3 13 0 250");
    // A reason cannot break the line it travels in.
    EXPECT_EQ(FormatAnswer({AnswerKind::kFailed, "5", {}, 0, 0, 0, 0, "a\nb"}), "failed 5 a b");
    // Refused: an empty line, a bare kind, a reply short of its TTL, a reply with TTL 256, an
    // error short of its TTL, a noreply with an extra field and an unknown kind.
    for (const char* bad : {"", "reply", "reply 1 1.2.3.4 5", "reply 1 1.2.3.4 5 256",
                            "error 1 1.2.3.4 3 1 0", "noreply 1 extra", "hello 1"}) {
        EXPECT_FALSE(ParseAnswer(bad)) << bad;
    }
}

// The greeting gives the mode, the protocol version, the receive buffer and the socket count, in
// that order.
TEST(EchoWire, Greetings) {
    EXPECT_EQ(FormatGreeting({true, "dgram", kProtocolVersion, 425984, 8, {}, {}}),
              "ready dgram protocol=3 rcvbuf=425984 sockets=8");
    auto raw = ParseGreeting("ready raw protocol=2 rcvbuf=8388608 sockets=1");
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->ready);
    EXPECT_EQ(raw->mode, "raw");
    EXPECT_EQ(raw->protocol, 2u);
    EXPECT_EQ(raw->receiveBuffer, 8388608u);
    EXPECT_EQ(raw->sockets, 1u);
    // The socket count came later within version 2; without it there is one socket, and
    // fields after it are left for later versions.
    auto single = ParseGreeting("ready dgram protocol=2 rcvbuf=425984");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->sockets, 1u);
    auto later = ParseGreeting("ready dgram protocol=2 rcvbuf=425984 sockets=4 more=1");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->sockets, 4u);
    // A helper from before versions were named reads as version 1, so that the client can
    // say why it refuses it.
    auto old = ParseGreeting("ready raw");
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->ready);
    EXPECT_EQ(old->protocol, 1u);
    // A failure greeting carries a code and a reason instead of a mode, and both read back
    // unchanged.
    auto fail =
        ParseGreeting(FormatGreeting({false, {}, 0, 0, 1, "permission", "no socket: EPERM"}));
    ASSERT_TRUE(fail);
    EXPECT_FALSE(fail->ready);
    EXPECT_EQ(fail->failCode, "permission");
    EXPECT_EQ(fail->reason, "no socket: EPERM");
    // Refused greetings: no mode, an unknown mode, a non-numeric protocol, fields out of order, no
    // receive buffer, zero sockets and a non-numeric socket count.
    EXPECT_FALSE(ParseGreeting("ready"));
    EXPECT_FALSE(ParseGreeting("ready tcp"));
    EXPECT_FALSE(ParseGreeting("ready raw protocol=x rcvbuf=1"));
    EXPECT_FALSE(ParseGreeting("ready raw rcvbuf=1 protocol=2"));
    EXPECT_FALSE(ParseGreeting("ready raw protocol=2"));
    EXPECT_FALSE(ParseGreeting("ready raw protocol=2 rcvbuf=1 sockets=0"));
    EXPECT_FALSE(ParseGreeting("ready raw protocol=2 rcvbuf=1 sockets=x"));
    EXPECT_FALSE(ParseGreeting("hello"));
}

}  // namespace
