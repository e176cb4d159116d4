// The echo helper with a way to make a forbidden system call from inside its serving loop, to
// test its system-call filter. Built for the tests only, never installed: the helper that
// ships has no such way. A request to 198.18.250.250 makes the call its payload size names:
// 1 setsockopt(IP_HDRINCL) on the ICMP socket, 2 execve, 3 a new raw socket.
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
        }
        return false;  // survived: the request is then served as any other
    });
}
