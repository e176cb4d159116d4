// The echo helper: opens the ICMP sockets, gives up every privilege, then serves echo requests
// from its parent over standard input and output (docs/echo-protocol.md).
#include <cstdio>

#include "service.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr,
                     "usage: %s\n"
                     "Serves ICMP echo requests over standard input/output; see "
                     "docs/echo-protocol.md.\n",
                     argv[0]);
        return 2;
    }
    return echohelper::RunHelper();
}
