// Opening the helper's sockets, the parts that need no socket.
#include "icmp_socket.h"

#include <gtest/gtest.h>

#include <cerrno>

// What the greeting says when neither kind of socket could be opened decides the remedy the
// user is given: a right to grant, or a system that has no such socket at all.
TEST(IcmpSocketFailure, TheGreetingsWordFollowsBothErrors) {
    struct Case {
        int datagram;
        int raw;
        const char* word;
    };
    const Case cases[] = {
        {EACCES, EPERM, "permission"},  // ping_group_range shut, no CAP_NET_RAW
        {EACCES, EACCES, "permission"},
        {EPROTONOSUPPORT, EPERM, "permission"},  // no ping sockets: the capability helps
        {EACCES, EAFNOSUPPORT, "permission"},    // no raw sockets: the sysctl helps
        {EAFNOSUPPORT, EAFNOSUPPORT, "unsupported"},
        {EPROTONOSUPPORT, ESOCKTNOSUPPORT, "unsupported"},
        {EMFILE, EPERM, "error"},
        {EACCES, ENOBUFS, "error"},
        {EAFNOSUPPORT, EMFILE, "error"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(echohelper::GreetingCode(echohelper::OpenFailKind(c.datagram, c.raw)), c.word)
            << c.datagram << " " << c.raw;
    }
}
