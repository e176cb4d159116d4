#pragma once
#include <cstdint>
#include <string>

// Client side of the ICMP echo service. All ICMP goes through the echo helper program; each
// caller opens its own handle, and a send blocks only the calling thread.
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
// the time-out and for any failure of the service.
uint32_t IcmpSendEcho(EchoHandle handle, uint32_t destination, const void* data, uint16_t size,
                      IcmpEchoReply* reply, uint32_t timeoutMs);
bool IcmpCloseHandle(EchoHandle handle);

// Start-up check: starts the helper (if not running) and waits until it reports that it holds
// an ICMP socket. On failure, `cause` says why and `remedy` what the administrator can do.
struct EchoServiceStatus {
    bool ok = false;
    std::string cause;
    std::string remedy;
    std::string mode;  // when ok: "dgram" (ICMP datagram socket) or "raw" (raw ICMP socket)
    uint32_t receiveBuffer = 0;  // when ok and just started: the helper socket's, in bytes
};
EchoServiceStatus StartEchoService();

// Ends the running helper, if any; calls in flight return 0 and the next call starts a new one.
void StopEchoService();

// Process id of the running helper, or -1 when none runs (for diagnostics and tests).
int EchoHelperProcessId();

// Where the helper program lives; by default next to the running executable, then in the
// build tree's echohelper/ folder, then the installed libexec folder. Applies from the next
// start of the helper.
void SetEchoHelperPath(const std::string& path);

}  // namespace platform
