// The helper reads request lines from its parent and the client reads answer lines from the
// helper: neither may crash on any line, and what one side formats the other must read back.
#include <cstdint>
#include <string_view>

#include "echo/echo_wire.h"
#include "fuzz_check.h"

using namespace platform::echo_wire;

// The same input is tried as a request, an answer and a greeting in turn, each check independent
// of the others, so one line can pass several parsers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);

    ParsedRequest parsed = ParseRequest(line);
    if (parsed.request) {
        const EchoRequest& r = *parsed.request;
        // Any request the parser accepts must already sit within the wire limits.
        Require(r.token.size() <= kMaxTokenLength && r.payload.size() <= kMaxPayload);
        Require(r.timeoutMs <= kMaxTimeoutMs && r.ttl <= kMaxTtl);
        Require(IsProbeable(r.address) && r.timeoutMs > 0);
        // An accepted line holds no control character or DEL; bytes of 0x80 and up pass, since
        // they are compared unsigned.
        for (char c : line) Require(static_cast<unsigned char>(c) >= ' ' && c != 0x7f);
        // Formatting an accepted request and parsing the result must give back every field.
        ParsedRequest again = ParseRequest(FormatRequest(r));
        Require(again.request && again.request->token == r.token &&
                again.request->address == r.address && again.request->timeoutMs == r.timeoutMs &&
                again.request->payload == r.payload && again.request->ttl == r.ttl);
    } else {
        // A rejected request must carry a reason, and OneLine of it must fit on one line.
        Require(!parsed.error.empty());
        Require(OneLine(parsed.error).find('\n') == std::string::npos);
    }

    if (auto answer = ParseAnswer(line)) {
        auto again = ParseAnswer(FormatAnswer(*answer));
        Require(again && again->kind == answer->kind && again->token == answer->token &&
                again->address == answer->address && again->type == answer->type &&
                again->code == answer->code && again->rttMs == answer->rttMs &&
                again->ttl == answer->ttl);
    }

    if (auto greeting = ParseGreeting(line)) {
        auto again = ParseGreeting(FormatGreeting(*greeting));
        Require(again && again->ready == greeting->ready && again->mode == greeting->mode);
        // The protocol-2 fields are compared only for a ready greeting of protocol 2 or later.
        if (greeting->ready && greeting->protocol >= 2) {
            Require(again->protocol == greeting->protocol &&
                    again->receiveBuffer == greeting->receiveBuffer &&
                    again->sockets == greeting->sockets && again->sockets > 0);
        }
    }
    return 0;
}
