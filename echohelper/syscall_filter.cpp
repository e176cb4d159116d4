#include "syscall_filter.h"

#include <seccomp.h>

#include <cstring>
#include <memory>

namespace echohelper {
namespace {

// What the serving loop and the C library under it call. The clock is read through the vDSO,
// but falls back to the system call where the clock source has no vDSO support.
constexpr int kAnywhere[] = {
    SCMP_SYS(read),         SCMP_SYS(write),
    SCMP_SYS(close),        SCMP_SYS(epoll_pwait2),
    SCMP_SYS(epoll_pwait),  SCMP_SYS(epoll_wait),
    SCMP_SYS(epoll_ctl),    SCMP_SYS(poll),
    SCMP_SYS(ppoll),        SCMP_SYS(clock_gettime),
    SCMP_SYS(gettimeofday), SCMP_SYS(time),
    SCMP_SYS(brk),          SCMP_SYS(mmap),
    SCMP_SYS(munmap),       SCMP_SYS(mremap),
    SCMP_SYS(madvise),      SCMP_SYS(futex),
    SCMP_SYS(rt_sigreturn), SCMP_SYS(restart_syscall),
    SCMP_SYS(exit),         SCMP_SYS(exit_group),
};
// Only on the ICMP socket.
constexpr int kOnSocket[] = {SCMP_SYS(sendto), SCMP_SYS(recvmsg)};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ECHOHELPER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ECHOHELPER_SANITIZED 1
#endif
#endif

#ifdef ECHOHELPER_SANITIZED
// Sanitizer runtimes report through these and, for leak checking at exit, stop the process
// with a tracer thread. Only test builds carry a sanitizer; the shipped helper never does.
constexpr int kSanitizer[] = {
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(tgkill),
    SCMP_SYS(kill),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(sched_yield),
    SCMP_SYS(mprotect),
    SCMP_SYS(openat),
    SCMP_SYS(open),
    SCMP_SYS(readlink),
    SCMP_SYS(readlinkat),
    SCMP_SYS(fstat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(stat),
    SCMP_SYS(lseek),
    SCMP_SYS(pread64),
    SCMP_SYS(getdents64),
    SCMP_SYS(prctl),
    SCMP_SYS(clone),
    SCMP_SYS(clone3),
    SCMP_SYS(ptrace),
    SCMP_SYS(wait4),
    SCMP_SYS(waitid),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(getrlimit),
    SCMP_SYS(prlimit64),
    SCMP_SYS(uname),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(munlock),
    SCMP_SYS(mlock),
    SCMP_SYS(setrlimit),
    SCMP_SYS(getrusage),
    SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(writev),
    SCMP_SYS(dup),
    SCMP_SYS(dup2),
    SCMP_SYS(dup3),
    SCMP_SYS(pipe2),
};
#endif

struct Release {
    void operator()(void* ctx) const { seccomp_release(ctx); }
};

}  // namespace

std::string InstallSyscallFilter(int icmpSocket) {
    std::unique_ptr<void, Release> ctx(seccomp_init(SCMP_ACT_KILL_PROCESS));
    if (!ctx) return "seccomp_init failed";
    auto allow = [&](int call) {
        return seccomp_rule_add(ctx.get(), SCMP_ACT_ALLOW, call, 0) == 0;
    };
    for (int call : kAnywhere) {
        // A negative number is a call this architecture does not have.
        if (!allow(call) && call >= 0) return "cannot allow system call " + std::to_string(call);
    }
#ifdef ECHOHELPER_SANITIZED
    for (int call : kSanitizer) allow(call);
#endif
    for (int call : kOnSocket) {
        if (seccomp_rule_add(ctx.get(), SCMP_ACT_ALLOW, call, 1,
                             SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(icmpSocket))) != 0) {
            return "cannot allow system call " + std::to_string(call);
        }
    }
    int rc = seccomp_load(ctx.get());
    if (rc != 0) return std::string("seccomp_load: ") + std::strerror(-rc);
    return {};
}

}  // namespace echohelper
