// Starts the echo service the way an installed program does (no helper path set) and prints
// which helper answered or where it looked: the subject of the lookup test in client_test.
#include <cstdio>

#include "echo/echo_service.h"

int main() {
    const platform::EchoServiceStatus status = platform::StartEchoService();
    if (status.ok) {
        std::printf("started %s\n", status.mode.c_str());
        return 0;
    }
    std::printf("looked at %s\n", status.path.c_str());
    return 1;
}
