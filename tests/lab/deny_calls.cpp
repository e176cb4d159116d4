// Runs a program with some system calls failing as an older kernel or a container's profile
// makes them fail: usage: deny_calls ERRNO CALL[,CALL...] PROGRAM [ARG...]. Descriptors are
// passed on as they are.
#include <seccomp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ERRNO CALL[,CALL...] PROGRAM [ARG...]\n", argv[0]);
        return 2;
    }
    int error = std::atoi(argv[1]);
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    std::stringstream calls(argv[2]);
    std::string name;
    while (std::getline(calls, name, ',')) {
        int call = seccomp_syscall_resolve_name(name.c_str());
        if (call == __NR_SCMP_ERROR ||
            seccomp_rule_add(ctx, SCMP_ACT_ERRNO(static_cast<uint32_t>(error)), call, 0) != 0) {
            std::fprintf(stderr, "deny_calls: cannot deny %s\n", name.c_str());
            return 2;
        }
    }
    if (seccomp_load(ctx) != 0) {
        std::fprintf(stderr, "deny_calls: cannot load the filter\n");
        return 2;
    }
    execv(argv[3], argv + 3);
    std::perror("deny_calls: execv");
    return 127;
}
