// The echo helper with a way to make a forbidden system call from inside its serving loop, to
// test its system-call filter. Built for the tests only, never installed: the helper that
// ships has no such way. A request to 198.18.250.250 makes the call its payload size names:
// 1 setsockopt(IP_HDRINCL) on the ICMP socket, 2 execve, 3 a new raw socket, 4 setsockopt(IP_TTL)
// on its input (not an ICMP socket), 5 setsockopt(IP_TOS) on the ICMP socket; and one it may
// make: 6 setsockopt(IP_TTL) on the ICMP socket, as a route trace's probe does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service.h"

int main() {
    return echohelper::RunHelper([](const platform::echo_wire::EchoRequest& request) {
        if (request.address != inet_addr("198.18.250.250")) return false;
        int on = 1;
        switch (request.payload.size()) {
            case 1:
                // The ICMP socket is the first descriptor the helper opens after closing all
                // but the standard three.
                setsockopt(3, IPPROTO_IP, IP_HDRINCL, &on, sizeof on);
                break;
            case 2: {
                char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
                execve("/bin/true", argv, nullptr);
                break;
            }
            case 3:
                socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
                break;
            case 4: {
                int ttl = 5;
                setsockopt(0, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
                break;
            }
            case 5: {
                int tos = 0x10;
                setsockopt(3, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
                break;
            }
            case 6: {
                int ttl = 7;
                setsockopt(3, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
                break;
            }
        }
        return false;  // survived: the request is then served as any other
    });
}
