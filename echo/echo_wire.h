#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipv4_address.h"

// Line protocol between the echo client and the echo helper (docs/echo-protocol.md). Both
// sides use these functions, so what one writes the other reads. Lines are passed without
// their trailing newline.
namespace platform::echo_wire {

// Both sides refuse a partner that speaks another version (the greeting carries it).
inline constexpr uint32_t kProtocolVersion = 3;  // 3: the optional ttl= field

inline constexpr size_t kMaxTokenLength = 64;
// Limits the helper holds whoever runs it: it carries cap_net_raw, and any local user may
// start it directly and feed it requests.
inline constexpr size_t kMaxPayload = 1472;  // one unfragmented packet on a 1500-byte link
inline constexpr uint32_t kMaxTimeoutMs = 10000;
inline constexpr size_t kMaxInFlight = 8192;          // accepted and not yet answered
inline constexpr uint32_t kMaxSendsPerSecond = 5000;  // echo requests on the wire
inline constexpr uint32_t kMaxBurst = 5000;           // sent at once after a quiet spell
// A request may choose the TTL of its probe (for a route trace) and nothing else of the IP
// header. 64 is the system default, and no route of the Internet is longer.
inline constexpr uint32_t kMaxTtl = 64;
// Longest request: "echo", token, address, time-out, a hex payload and " ttl=64", with
// separators.
inline constexpr size_t kMaxLineLength =
    4 + 1 + kMaxTokenLength + 1 + 15 + 1 + 6 + 1 + 4 + 2 * kMaxPayload + 7;

struct EchoRequest {
    std::string token;
    Ipv4Address address;
    uint32_t timeoutMs = 0;
    std::vector<uint8_t> payload;
    uint8_t ttl = 0;  // 0: the system's default; else 1 to kMaxTtl
};

struct ParsedRequest {
    std::optional<EchoRequest> request;  // empty when the line is malformed
    std::string token;                   // the line's token when it had a valid one, else "-"
    std::string error;                   // why the line was refused
};

ParsedRequest ParseRequest(std::string_view line);
// Writes "fill:" when every byte is the same, "hex:" otherwise.
std::string FormatRequest(const EchoRequest& request);

enum class AnswerKind { kReply, kError, kNoReply, kFailed, kInvalid };

struct Answer {
    AnswerKind kind = AnswerKind::kNoReply;
    std::string token;
    Ipv4Address address;  // reply: the node that answered; error: the router that reported
    uint8_t type = 0;     // error only: ICMP type and code
    uint8_t code = 0;
    uint32_t rttMs = 0;  // reply and error
    uint8_t ttl = 0;     // reply and error: TTL of the packet that answered
    std::string reason;  // failed and invalid
};

std::string FormatAnswer(const Answer& answer);
std::optional<Answer> ParseAnswer(std::string_view line);

// First line the helper writes: "ready <mode> protocol=<n> rcvbuf=<bytes> sockets=<n>" or
// "fail <code> <reason>". A helper before version 2 wrote "ready <mode>" only; it reads back
// as protocol 1. Without "sockets=" (early version 2 helpers) there is one socket.
struct Greeting {
    bool ready = false;
    std::string mode;  // "raw" or "dgram" when ready
    uint32_t protocol = kProtocolVersion;
    uint32_t receiveBuffer = 0;  // when ready: each socket's receive buffer as granted, bytes
    uint32_t sockets = 1;        // when ready: how many ICMP sockets the probes are spread over
    std::string failCode;        // "permission" or "error" when not
    std::string reason;
};

std::string FormatGreeting(const Greeting& greeting);
std::optional<Greeting> ParseGreeting(std::string_view line);

// Decimal without sign, leading zeros or a value above `max`.
std::optional<uint32_t> ParseNumber(std::string_view text, uint32_t max);

// Unicast addresses only: not 0.0.0.0/8, multicast, reserved or broadcast.
bool IsProbeable(Ipv4Address address);

// Replaces anything that would break a line (control characters) with a space.
std::string OneLine(std::string_view text);

}  // namespace platform::echo_wire
