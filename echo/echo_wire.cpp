/*
 * Reads and writes the three kinds of line in the echo protocol: requests, answers and the
 * helper's greeting. Each parser first splits the line into fields with Fields. It then checks the
 * field count and each field against the limits in echo_wire.h, using the strict ParseNumber and
 * the hex helpers. Each formatter writes fields in the same order its parser expects, so a
 * formatted line parses back to the same values. No state is kept between calls.
 */
#include "echo/echo_wire.h"

namespace platform::echo_wire {
namespace {

// Splits on single spaces; empty fields (double spaces, leading or trailing space) are kept
// so that the callers can refuse them.
std::vector<std::string_view> Fields(std::string_view line) {
    // Always returns at least one field, so callers may read the first one without a size check;
    // "a  b" gives "a", "" and "b".
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            out.push_back(line.substr(start));
            return out;
        }
        out.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

bool ValidToken(std::string_view token) {
    // "-" is kept as the placeholder ParsedRequest carries when a line has no usable token;
    // otherwise only printable ASCII without spaces is allowed.
    if (token.empty() || token.size() > kMaxTokenLength || token == "-") return false;
    for (char c : token) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

}  // namespace

std::optional<uint32_t> ParseNumber(std::string_view text, uint32_t max) {
    // Ten digits at most keeps the uint64 sum from overflowing, so the comparison with `max` below
    // is exact; "0" passes but "007" is refused.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > max) return std::nullopt;
    return static_cast<uint32_t>(value);
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<uint8_t> ParseHexByte(std::string_view text) {
    if (text.size() != 2) return std::nullopt;
    int hi = HexDigit(text[0]);
    int lo = HexDigit(text[1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "ff" gives 255 and "0g" gives nothing; anything other than exactly two digits is refused by
    // the size check.
    return static_cast<uint8_t>(hi * 16 + lo);
}

std::string PayloadLimit() {
    return "payload must be 0 to " + std::to_string(kMaxPayload) + " bytes";
}

std::optional<std::vector<uint8_t>> ParsePayload(std::string_view text, std::string& error) {
    if (text.starts_with("hex:")) {
        std::string_view digits = text.substr(4);
        if (digits.size() % 2 != 0) {
            error = "odd number of hex digits";
            return std::nullopt;
        }
        // The limit is checked before `reserve`, so a long line cannot make it allocate more than
        // kMaxPayload bytes.
        if (digits.size() / 2 > kMaxPayload) {
            error = PayloadLimit();
            return std::nullopt;
        }
        std::vector<uint8_t> bytes;
        bytes.reserve(digits.size() / 2);
        for (size_t i = 0; i < digits.size(); i += 2) {
            auto byte = ParseHexByte(digits.substr(i, 2));
            if (!byte) {
                error = "bad hex digit in payload";
                return std::nullopt;
            }
            bytes.push_back(*byte);
        }
        return bytes;
    }
    if (text.starts_with("fill:")) {
        std::string_view rest = text.substr(5);
        size_t colon = rest.find(':');
        if (colon == std::string_view::npos) {
            error = "fill payload needs size:byte";
            return std::nullopt;
        }
        // The size is read against the widest bound first, so that "fill:2000:ab" gets the payload
        // limit message while "fill:01:ab" gets "bad payload size".
        auto size = ParseNumber(rest.substr(0, colon), UINT32_MAX);
        if (!size) {
            error = "bad payload size";
            return std::nullopt;
        }
        if (*size > kMaxPayload) {
            error = PayloadLimit();
            return std::nullopt;
        }
        auto byte = ParseHexByte(rest.substr(colon + 1));
        if (!byte) {
            error = "bad fill byte";
            return std::nullopt;
        }
        return std::vector<uint8_t>(*size, *byte);
    }
    error = "payload must start with hex: or fill:";
    return std::nullopt;
}

const char* KindWord(AnswerKind kind) {
    switch (kind) {
        case AnswerKind::kReply:
            return "reply";
        case AnswerKind::kError:
            return "error";
        case AnswerKind::kNoReply:
            return "noreply";
        case AnswerKind::kFailed:
            return "failed";
        case AnswerKind::kInvalid:
            return "invalid";
    }
    // Reached only for a value outside the enumerators.
    return "invalid";
}

// The rest of the line after the first `skip` fields, for free-text reasons.
std::string_view After(std::string_view line, size_t skip) {
    // After("failed t no route", 2) gives "no route"; a line with fewer than `skip` spaces gives
    // an empty view.
    size_t pos = 0;
    for (size_t i = 0; i < skip; ++i) {
        pos = line.find(' ', pos);
        if (pos == std::string_view::npos) return {};
        ++pos;
    }
    return line.substr(pos);
}

}  // namespace

bool IsProbeable(Ipv4Address address) {
    // Only unicast: no "this network" (0/8), multicast, reserved or broadcast.
    uint8_t first = address.Octets()[0];
    return first != 0 && first < 224;
}

std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The cast keeps bytes of 0x80 and above, such as UTF-8 text, untouched; only C0 controls
        // and DEL become spaces.
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) c = ' ';
    }
    return out;
}

ParsedRequest ParseRequest(std::string_view line) {
    ParsedRequest result;
    result.token = "-";
    auto fields = Fields(line);
    // The token is read before the other checks, so even a malformed request can be answered with
    // the caller's own token.
    if (fields[0] != "echo") {
        result.error = "unknown request";
        return result;
    }
    if (fields.size() >= 2 && ValidToken(fields[1])) result.token = std::string(fields[1]);
    // A NUL or other control byte would be cut off or skipped by what reads a field further
    // down (an address ends at a NUL), so the request could mean something else than it says.
    for (char c : line) {
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) {
            result.error = "control character in request";
            return result;
        }
    }
    if (fields.size() != 5 && fields.size() != 6) {
        result.error = "echo needs token, address, time-out, payload and optionally ttl=";
        return result;
    }
    // A missing or invalid token is reported only after the field count is right, so a wrong count
    // takes precedence.
    if (result.token == "-") {
        result.error = "bad token";
        return result;
    }
    EchoRequest request;
    request.token = result.token;
    auto address = Ipv4Address::Parse(fields[2]);
    if (!address) {
        result.error = "bad address";
        return result;
    }
    if (!IsProbeable(*address)) {
        result.error = "address is not unicast";
        return result;
    }
    request.address = *address;
    // A value over the limit and a zero both end with the same message.
    auto timeout = ParseNumber(fields[3], kMaxTimeoutMs);
    if (!timeout || *timeout == 0) {
        result.error = "time-out must be 1 to " + std::to_string(kMaxTimeoutMs) + " ms";
        return result;
    }
    request.timeoutMs = *timeout;
    // ParsePayload has already written its reason into result.error.
    auto payload = ParsePayload(fields[4], result.error);
    if (!payload) return result;
    request.payload = std::move(*payload);
    if (fields.size() == 6) {
        // "ttl=0" is refused because the system default is asked for by leaving the field out;
        // "ttl=65" fails ParseNumber's bound.
        auto ttl = fields[5].starts_with("ttl=") ? ParseNumber(fields[5].substr(4), kMaxTtl)
                                                 : std::nullopt;
        if (!ttl || *ttl == 0) {
            result.error = "ttl must be 1 to " + std::to_string(kMaxTtl);
            return result;
        }
        request.ttl = static_cast<uint8_t>(*ttl);
    }
    result.request = std::move(request);
    return result;
}

std::string FormatRequest(const EchoRequest& request) {
    static const char kHex[] = "0123456789abcdef";
    std::string line = "echo " + request.token + " " + request.address.ToString() + " " +
                       std::to_string(request.timeoutMs) + " ";
    const auto& p = request.payload;
    // An empty payload is not uniform and goes to the hex branch as a bare "hex:", which
    // ParsePayload reads back as zero bytes.
    bool uniform = !p.empty();
    for (uint8_t b : p) uniform = uniform && b == p[0];
    if (uniform) {
        // 56 bytes of 0x61 become "fill:56:61".
        line += "fill:" + std::to_string(p.size()) + ":";
        line += kHex[p[0] >> 4];
        line += kHex[p[0] & 15];
    } else {
        // Four for "hex:", two digits per byte and seven for a possible " ttl=64".
        line.reserve(line.size() + 4 + 2 * p.size() + 7);
        line += "hex:";
        for (uint8_t b : p) {
            line += kHex[b >> 4];
            line += kHex[b & 15];
        }
    }
    // A TTL of 0 writes no sixth field, and ParseRequest then leaves the TTL at 0.
    if (request.ttl != 0) line += " ttl=" + std::to_string(request.ttl);
    return line;
}

std::string FormatAnswer(const Answer& a) {
    std::string line = std::string(KindWord(a.kind)) + " " + a.token;
    switch (a.kind) {
        case AnswerKind::kReply:
            line += " " + a.address.ToString() + " " + std::to_string(a.rttMs) + " " +
                    std::to_string(a.ttl);
            break;
        case AnswerKind::kError:
            line += " " + a.address.ToString() + " " + std::to_string(a.type) + " " +
                    std::to_string(a.code) + " " + std::to_string(a.rttMs) + " " +
                    std::to_string(a.ttl);
            break;
        case AnswerKind::kNoReply:
            break;
        case AnswerKind::kFailed:
        case AnswerKind::kInvalid:
            // The reason goes through OneLine so that a newline in it cannot split one answer into
            // two lines.
            line += " " + OneLine(a.reason);
            break;
    }
    return line;
}

std::optional<Answer> ParseAnswer(std::string_view line) {
    auto f = Fields(line);
    // Every kind needs a non-empty token in the second field.
    if (f.size() < 2 || f[1].empty()) return std::nullopt;
    Answer a;
    a.token = std::string(f[1]);
    auto byte = [](std::string_view s) { return ParseNumber(s, 255); };
    // Reply and error need exact field counts; a reply with an extra field matches no branch and
    // gives nothing.
    if (f[0] == "reply" && f.size() == 5) {
        auto address = Ipv4Address::Parse(f[2]);
        auto rtt = ParseNumber(f[3], UINT32_MAX);
        auto ttl = byte(f[4]);
        if (!address || !rtt || !ttl) return std::nullopt;
        a.kind = AnswerKind::kReply;
        a.address = *address;
        a.rttMs = *rtt;
        a.ttl = static_cast<uint8_t>(*ttl);
        return a;
    }
    if (f[0] == "error" && f.size() == 7) {
        auto address = Ipv4Address::Parse(f[2]);
        auto type = byte(f[3]);
        auto code = byte(f[4]);
        auto rtt = ParseNumber(f[5], UINT32_MAX);
        auto ttl = byte(f[6]);
        if (!address || !type || !code || !rtt || !ttl) return std::nullopt;
        a.kind = AnswerKind::kError;
        a.address = *address;
        a.type = static_cast<uint8_t>(*type);
        a.code = static_cast<uint8_t>(*code);
        a.rttMs = *rtt;
        a.ttl = static_cast<uint8_t>(*ttl);
        return a;
    }
    if (f[0] == "noreply" && f.size() == 2) {
        a.kind = AnswerKind::kNoReply;
        return a;
    }
    // The reason is free text, so any field count is accepted and the rest of the line, spaces
    // included, is taken from the original line.
    if (f[0] == "failed" || f[0] == "invalid") {
        a.kind = f[0] == "failed" ? AnswerKind::kFailed : AnswerKind::kInvalid;
        a.reason = std::string(After(line, 2));
        return a;
    }
    return std::nullopt;
}

std::string FormatGreeting(const Greeting& g) {
    if (g.ready) {
        return "ready " + g.mode + " protocol=" + std::to_string(g.protocol) +
               " rcvbuf=" + std::to_string(g.receiveBuffer) +
               " sockets=" + std::to_string(g.sockets);
    }
    return "fail " + g.failCode + " " + OneLine(g.reason);
}

std::optional<Greeting> ParseGreeting(std::string_view line) {
    auto f = Fields(line);
    Greeting g;
    if (f[0] == "ready" && f.size() >= 2 && (f[1] == "raw" || f[1] == "dgram")) {
        g.ready = true;
        g.mode = std::string(f[1]);
        // A bare "ready raw" reads back as protocol 1, which the version check then refuses.
        if (f.size() == 2) {
            g.protocol = 1;
            return g;
        }
        // Later versions may add fields; the protocol number is what must match.
        if (f.size() < 4 || !f[2].starts_with("protocol=") || !f[3].starts_with("rcvbuf=")) {
            return std::nullopt;
        }
        auto protocol = ParseNumber(f[2].substr(9), UINT32_MAX);
        auto buffer = ParseNumber(f[3].substr(7), UINT32_MAX);
        if (!protocol || !buffer) return std::nullopt;
        g.protocol = *protocol;
        g.receiveBuffer = *buffer;
        for (size_t i = 4; i < f.size(); ++i) {
            // Without sockets= the count stays at 1. If it occurs more than once, the last one
            // wins. A zero makes the whole greeting unreadable.
            if (!f[i].starts_with("sockets=")) continue;
            auto sockets = ParseNumber(f[i].substr(8), UINT32_MAX);
            if (!sockets || *sockets == 0) return std::nullopt;
            g.sockets = *sockets;
        }
        return g;
    }
    // The code field must be non-empty; the reason may be empty when the line holds only "fail"
    // and a code.
    if (f[0] == "fail" && f.size() >= 2 && !f[1].empty()) {
        g.failCode = std::string(f[1]);
        g.reason = std::string(After(line, 2));
        return g;
    }
    return std::nullopt;
}

}  // namespace platform::echo_wire
