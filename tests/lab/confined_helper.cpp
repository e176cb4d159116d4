// The echo helper with a way to make a forbidden system call from inside its serving loop, to
// test its system-call filter. Built for the tests only, never installed: the helper that
// ships has no such way. A request to 198.18.250.250 makes the call its payload size names:
// 1 setsockopt(IP_HDRINCL) on the ICMP socket, 2 execve, 3 a new raw socket, 4 openat,
// 5 mmap(PROT_EXEC), 6 ptrace, 7 prctl, 8 sendto on standard output, 9 sendto with a flag on
// the ICMP socket, 10 setsockopt(IP_TTL) on its input (not an ICMP socket), 11
// setsockopt(IP_TOS) on the ICMP socket; and one it may make: 12 setsockopt(IP_TTL) on the
// ICMP socket, as a route trace's probe does.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service.h"

int main() {
    return echohelper::RunHelper([](const platform::echo_wire::EchoRequest& request) {
        if (request.address != platform::Ipv4Address::FromOctets(198, 18, 250, 250)) return false;
        int on = 1;
        // The ICMP socket is the first descriptor the helper opens after closing all but the
        // standard three.
        constexpr int kIcmpSocket = 3;
        switch (request.payload.size()) {
            case 1:
                setsockopt(kIcmpSocket, IPPROTO_IP, IP_HDRINCL, &on, sizeof on);
                break;
            case 2: {
                char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
                execve("/bin/true", argv, nullptr);
                break;
            }
            case 3:
                socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
                break;
            case 4:
                openat(AT_FDCWD, "/etc/hostname", O_RDONLY);
                break;
            case 5:
                mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                break;
            case 6:
                ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
                break;
            case 7:
                prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
                break;
            case 8:
                sendto(STDOUT_FILENO, "x\n", 2, 0, nullptr, 0);
                break;
            case 9: {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = inet_addr("198.18.0.10");
                const char packet[8] = {8, 0, 0, 0, 0, 0, 0, 0};
                sendto(kIcmpSocket, packet, sizeof packet, MSG_DONTROUTE,
                       reinterpret_cast<sockaddr*>(&to), sizeof to);
                break;
            }
            case 10: {
                int ttl = 5;
                setsockopt(0, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
                break;
            }
            case 11: {
                int tos = 0x10;
                setsockopt(3, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
                break;
            }
            case 12: {
                int ttl = 7;
                setsockopt(3, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
                break;
            }
        }
        return false;  // survived: the request is then served as any other
    });
}
