#include "syscall_filter.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <seccomp.h>
#include <sys/mman.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace echohelper {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ECHOHELPER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ECHOHELPER_SANITIZED 1
#endif
#endif

#ifndef ECHOHELPER_SANITIZED
// What the serving loop and the C library under it call. The clock is read through the vDSO,
// but falls back to the system call where the clock source has no vDSO support.
constexpr int kAnywhere[] = {
    SCMP_SYS(read),
    SCMP_SYS(write),
    SCMP_SYS(close),
    SCMP_SYS(epoll_pwait2),
    SCMP_SYS(epoll_pwait),
    SCMP_SYS(epoll_wait),
    SCMP_SYS(epoll_ctl),
    SCMP_SYS(poll),
    SCMP_SYS(ppoll),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(time),
    SCMP_SYS(brk),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(madvise),
    SCMP_SYS(futex),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(restart_syscall),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
};
#else
// Sanitizer runtimes make calls of their own at any time (leak checking at exit stops the
// process from a tracer child, reports read /proc), so test builds with a sanitizer turn the
// list round: everything is allowed but the calls that would let a helper reach further.
// Only test builds carry a sanitizer; the helper that ships always has the list above.
constexpr int kForbiddenWhenSanitized[] = {
    SCMP_SYS(execve),    SCMP_SYS(execveat), SCMP_SYS(socket), SCMP_SYS(socketpair),
    SCMP_SYS(connect),   SCMP_SYS(bind),     SCMP_SYS(listen), SCMP_SYS(accept),
    SCMP_SYS(accept4),   SCMP_SYS(setuid),   SCMP_SYS(setgid), SCMP_SYS(setresuid),
    SCMP_SYS(setresgid), SCMP_SYS(capset),   SCMP_SYS(ioctl),
};
#endif

struct Release {
    void operator()(void* ctx) const { seccomp_release(ctx); }
};

}  // namespace

StartOutcome InstallSyscallFilter(std::span<const int> icmpSockets) {
#ifdef ECHOHELPER_SANITIZED
    std::unique_ptr<void, Release> ctx(seccomp_init(SCMP_ACT_ALLOW));
    if (!ctx) return StartError("seccomp_init failed");
    for (int call : kForbiddenWhenSanitized) {
        seccomp_rule_add(ctx.get(), SCMP_ACT_KILL_PROCESS, call, 0);
    }
    const scmp_arg_cmp executable{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC};
    seccomp_rule_add(ctx.get(), SCMP_ACT_KILL_PROCESS, SCMP_SYS(mmap), 1, executable);
    seccomp_rule_add(ctx.get(), SCMP_ACT_KILL_PROCESS, SCMP_SYS(mprotect), 1, executable);
    const scmp_arg_cmp withFlags{3, SCMP_CMP_NE, 0, 0};
    seccomp_rule_add(ctx.get(), SCMP_ACT_KILL_PROCESS, SCMP_SYS(sendto), 1, withFlags);
    // setsockopt for anything but a probe's TTL.
    const scmp_arg_cmp notIp{1, SCMP_CMP_NE, IPPROTO_IP, 0};
    const scmp_arg_cmp notTtl{2, SCMP_CMP_NE, IP_TTL, 0};
    seccomp_rule_add(ctx.get(), SCMP_ACT_KILL_PROCESS, SCMP_SYS(setsockopt), 1, notIp);
    seccomp_rule_add(ctx.get(), SCMP_ACT_KILL_PROCESS, SCMP_SYS(setsockopt), 1, notTtl);
    (void)icmpSockets;
#else
    std::unique_ptr<void, Release> ctx(seccomp_init(SCMP_ACT_KILL_PROCESS));
    if (!ctx) return StartError("seccomp_init failed");
    auto allow = [&](int call) {
        return seccomp_rule_add(ctx.get(), SCMP_ACT_ALLOW, call, 0) == 0;
    };
    for (int call : kAnywhere) {
        // A negative number is a call this architecture does not have.
        if (!allow(call) && call >= 0)
            return StartError("cannot allow system call " + std::to_string(call));
    }
    auto allowIf = [&](int call, std::initializer_list<scmp_arg_cmp> args) {
        if (seccomp_rule_add_array(ctx.get(), SCMP_ACT_ALLOW, call,
                                   static_cast<unsigned>(args.size()), args.begin()) == 0) {
            return std::string();
        }
        return "cannot allow system call " + std::to_string(call);
    };
    // Executable memory is never needed after start-up: mmap only without PROT_EXEC (mprotect
    // is not allowed at all).
    const scmp_arg_cmp notExecutable{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0};
    std::string refused = allowIf(SCMP_SYS(mmap), {notExecutable});
    // Only the output's status flags, which the engine puts back as it found them on exit.
    const scmp_arg_cmp setStatusFlags{1, SCMP_CMP_EQ, F_SETFL, 0};
    if (refused.empty()) refused = allowIf(SCMP_SYS(fcntl), {setStatusFlags});
    // Sending and receiving only on the ICMP sockets (the macro SCMP_A0 leaves a field to the
    // compiler), and sending with no flags, as the engine does.
    for (int fd : icmpSockets) {
        const scmp_arg_cmp onSocket{0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd), 0};
        const scmp_arg_cmp noFlags{3, SCMP_CMP_EQ, 0, 0};
        if (refused.empty()) refused = allowIf(SCMP_SYS(sendto), {onSocket, noFlags});
        if (refused.empty()) refused = allowIf(SCMP_SYS(recvmsg), {onSocket});
        // A route trace's probe sets the socket's TTL (IP_TTL) before it goes out; no other
        // option, and not on any other descriptor. The kernel takes only 1 to 255 (or -1,
        // the default) for it, and the helper itself only up to 64.
        const scmp_arg_cmp ipLevel{1, SCMP_CMP_EQ, IPPROTO_IP, 0};
        const scmp_arg_cmp ttlOption{2, SCMP_CMP_EQ, IP_TTL, 0};
        if (refused.empty())
            refused = allowIf(SCMP_SYS(setsockopt), {onSocket, ipLevel, ttlOption});
    }
    if (!refused.empty()) return StartError(refused);
#endif
    int rc = seccomp_load(ctx.get());
    if (rc != 0) return StartError(std::string("seccomp_load: ") + std::strerror(-rc));
    return std::nullopt;
}

}  // namespace echohelper
