#pragma once
#include <cstdint>
#include <functional>
#include <string>

// The echo helper behind the echo front (echo_client.h): one helper process per program,
// shared by every handle, started at the start-up check or by the first call and again after
// it ends. These calls start, watch and stop it.
namespace platform {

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
    kKeepsEnding,   // it ended right after it said it was ready, again and again (`detail`:
                    // how many times in a row, in digits)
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
