#pragma once
#include <cstdint>

// The Win32-shaped front of the ICMP echo service. All ICMP goes through the echo helper
// program (echo_service.h starts and stops it); each caller opens its own handle, and a send
// blocks only the calling thread.
namespace platform {

struct IcmpEchoReply {
    uint32_t address;        // IPv4, network byte order: the node that answered
    uint32_t status;         // 0 for an echo reply; (type << 8) | code for an ICMP error
    uint32_t roundTripTime;  // whole milliseconds, truncated
    uint8_t ttl;             // TTL of the packet that answered
};

struct EchoClient;
using EchoHandle = EchoClient*;  // nullptr: could not be opened

EchoHandle IcmpCreateFile();
// Sends one echo request of `size` bytes from `data` to `destination` (network byte order) and
// waits up to `timeoutMs` for its answer. Returns the number of replies written (0 or 1); 0 for
// the time-out and for any failure, and IcmpLastFailure tells which.
uint32_t IcmpSendEcho(EchoHandle handle, uint32_t destination, const void* data, uint16_t size,
                      IcmpEchoReply* reply, uint32_t timeoutMs);
bool IcmpCloseHandle(EchoHandle handle);

// What a caller may choose of a request's IP header, shaped as Win32's IP_OPTION_INFORMATION:
// the TTL only (the helper lets no other field be chosen).
struct IpOptionInformation {
    uint8_t ttl = 0;  // 1 to 64; 0: the system's default
};
// As above, with the TTL from `options` (null: as above). A router where the TTL ran out
// answers with time exceeded: a reply with its address and status 11 << 8 (code 0). A TTL
// over 64 is a malformed call (EchoFailure::kService).
uint32_t IcmpSendEcho(EchoHandle handle, uint32_t destination, const void* data, uint16_t size,
                      const IpOptionInformation* options, IcmpEchoReply* reply, uint32_t timeoutMs);

// Why the calling thread's last IcmpSendEcho returned 0.
enum class EchoFailure {
    kNone,     // it returned a reply
    kNoReply,  // the host: nothing came in time, or the request could not be sent to it
    kService,  // ours: no helper could be started, it died or hung, or the call was malformed
};
EchoFailure IcmpLastFailure();

}  // namespace platform
