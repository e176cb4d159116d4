#pragma once
#include <cstdint>
#include <functional>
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

// What went wrong when the helper could not be started. The window words each kind in Chinese
// (ui/res/string_table.cpp); the status carries only the kind and the system's or the helper's
// own words, which are not translated.
enum class EchoStartFailure {
    kNone,
    kSystem,        // no socket pair for it (`detail`: the system's words)
    kNotFound,      // no helper program (`path`: the places looked at, blank-separated;
                    // `installPath`: where it belongs)
    kCannotRun,     // it exists but could not be executed (`detail`: the system's words)
    kSilent,        // it started but never said it was ready
    kGarbled,       // its first line was not a greeting (`detail`: that line)
    kOtherVersion,  // it speaks another protocol version (`detail`: that version)
    kPermission,    // it may not open an ICMP socket (`detail`: the helper's words)
    kUnsupported,   // the system offers no ICMP socket at all (`detail`: the helper's words)
    kError,         // it failed otherwise (`detail`: the helper's words)
};

// Start-up check: starts the helper (if not running) and waits until it reports that it holds
// an ICMP socket. On failure, `failure`, `path` and `detail` say what happened, for the window
// to explain.
struct EchoServiceStatus {
    bool ok = false;
    EchoStartFailure failure = EchoStartFailure::kNone;
    std::string path;         // the helper program concerned
    std::string installPath;  // where an installed helper belongs
    std::string detail;       // the system's or the helper's own words, verbatim
    std::string mode;         // when ok: "dgram" (ICMP datagram socket) or "raw" (raw ICMP socket)
    uint32_t receiveBuffer = 0;  // when ok and just started: each helper socket's, in bytes
};
EchoServiceStatus StartEchoService();

// One line for logs and test output, never for the window: the failure's kind, the helper's
// path and the detail, for example "permission /usr/libexec/x/echohelper: cannot open an ICMP
// socket: raw: Operation not permitted"; "started" when ok.
std::string DescribeStartFailure(const EchoServiceStatus& status);

// Called when the helper cannot be started again while it is in use (from the thread whose
// call found it down), once per outage: not again until a helper has started. Empty: nobody.
using EchoOutageHandler = std::function<void(const EchoServiceStatus& status)>;
void SetEchoOutageHandler(EchoOutageHandler handler);

// Ends the running helper, if any; calls in flight return 0 and the next call starts a new one.
void StopEchoService();

// Process id of the running helper, or -1 when none runs (for diagnostics and tests).
int EchoHelperProcessId();

// Where the helper program lives; empty: next to the running executable, then the installed
// libexec folder (programs run from the build tree set the built helper at start-up). Applies
// from the next start of the helper.
void SetEchoHelperPath(const std::string& path);

// The path set by SetEchoHelperPath, empty when none is, so a test can put it back.
std::string EchoHelperPath();

}  // namespace platform
