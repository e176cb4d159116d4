// The Win32-shaped front: a handle per caller, and each send one request to the shared helper.
#include "echo/echo_client.h"

#include <algorithm>
#include <new>

#include "echo/echo_wire.h"
#include "echo/running_helper.h"

namespace platform {

struct EchoClient {
    int unused = 0;
};

namespace {

using echo_wire::AnswerKind;

thread_local EchoFailure lastFailure = EchoFailure::kNone;

// The result of an echo call, with the reason for a 0 kept for IcmpLastFailure.
uint32_t Outcome(EchoFailure failure) {
    lastFailure = failure;
    return failure == EchoFailure::kNone ? 1 : 0;
}

}  // namespace

EchoHandle IcmpCreateFile() { return new (std::nothrow) EchoClient{}; }

uint32_t IcmpSendEcho(EchoHandle handle, uint32_t destination, const void* data, uint16_t size,
                      IcmpEchoReply* reply, uint32_t timeoutMs) {
    return IcmpSendEcho(handle, destination, data, size, nullptr, reply, timeoutMs);
}

uint32_t IcmpSendEcho(EchoHandle handle, uint32_t destination, const void* data, uint16_t size,
                      const IpOptionInformation* options, IcmpEchoReply* reply,
                      uint32_t timeoutMs) {
    if (!handle || !reply || (size > 0 && !data) || size > echo_wire::kMaxPayload ||
        (options && options->ttl > echo_wire::kMaxTtl)) {
        return Outcome(EchoFailure::kService);
    }
    EchoServiceStatus status;
    auto helper = echo::AcquireHelper(false, status);
    if (!helper) return Outcome(EchoFailure::kService);

    echo_wire::EchoRequest request;
    request.token = echo::NextToken();
    // The Win32-shaped call takes the bare number; the wire takes the address.
    request.address = Ipv4Address::FromNetworkOrder(destination);
    request.timeoutMs = std::clamp<uint32_t>(timeoutMs, 1, echo_wire::kMaxTimeoutMs);
    const auto* bytes = static_cast<const uint8_t*>(data);
    request.payload.assign(bytes, bytes + size);
    if (options) request.ttl = options->ttl;
    // The helper refuses what it cannot probe (for example 0.0.0.0): the host cannot be
    // reached, as when the kernel refuses the send (a `failed` answer, say without a route).
    if (!echo_wire::IsProbeable(request.address)) return Outcome(EchoFailure::kNoReply);

    echo_wire::Answer answer;
    if (!helper->Echo(request.token, echo_wire::FormatRequest(request) + "\n", request.timeoutMs,
                      answer)) {
        return Outcome(EchoFailure::kService);  // the helper died, was stopped or hung
    }
    switch (answer.kind) {
        case AnswerKind::kReply:
            *reply = {answer.address.NetworkOrder(), 0, answer.rttMs, answer.ttl};
            return Outcome(EchoFailure::kNone);
        case AnswerKind::kError:
            *reply = {answer.address.NetworkOrder(), uint32_t{answer.type} << 8 | answer.code,
                      answer.rttMs, answer.ttl};
            return Outcome(EchoFailure::kNone);
        case AnswerKind::kNoReply:
        case AnswerKind::kFailed:
            return Outcome(EchoFailure::kNoReply);
        case AnswerKind::kInvalid:
            break;  // our own request was refused
    }
    return Outcome(EchoFailure::kService);
}

EchoFailure IcmpLastFailure() { return lastFailure; }

bool IcmpCloseHandle(EchoHandle handle) {
    if (!handle) return false;
    delete handle;
    return true;
}

}  // namespace platform
