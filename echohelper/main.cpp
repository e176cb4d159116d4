// The echo helper: opens the ICMP socket, gives up every privilege, then serves echo requests
// from its parent over standard input and output (docs/echo-protocol.md).
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine.h"
#include "icmp_socket.h"
#include "platform/echo_wire.h"

namespace {

void WriteLine(const std::string& text) {
    std::string line = text + "\n";
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr,
                     "usage: %s\n"
                     "Serves ICMP echo requests over standard input/output; see "
                     "docs/echo-protocol.md.\n",
                     argv[0]);
        return 2;
    }
    // A parent that goes away must not kill us mid-write; EPIPE ends the loop instead.
    signal(SIGPIPE, SIG_IGN);
    // Nothing but the two standard streams (and stderr for the record) is ours to use.
    syscall(SYS_close_range, 3U, ~0U, 0U);

    using platform::echo_wire::FormatGreeting;
    using platform::echo_wire::Greeting;
    echohelper::IcmpSocket socket = echohelper::OpenIcmpSocket();
    std::string dropped = echohelper::DropPrivileges();
    if (socket.fd < 0) {
        WriteLine(FormatGreeting({false, {}, socket.failCode, socket.reason}));
        return 3;
    }
    if (!dropped.empty()) {
        WriteLine(FormatGreeting({false, {}, "error", "cannot drop privileges: " + dropped}));
        return 3;
    }
    WriteLine(FormatGreeting(
        {true, socket.kind == echohelper::SocketKind::kRaw ? "raw" : "dgram", {}, {}}));
    echohelper::Engine engine(std::move(socket), STDIN_FILENO, STDOUT_FILENO);
    return engine.Run();
}
