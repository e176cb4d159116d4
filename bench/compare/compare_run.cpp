// Runs a command and writes what it cost: CPU seconds of the command and of every descendant it
// waited for, the largest resident set among them, and the wall time.
//
//   compare_run COSTFILE -- COMMAND ARGS...
//
// COSTFILE gets one line "cost cpu_s=... switches=... rss_kib=... wall_s=... status=...". The exit
// status is the command's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "usage: compare_run COSTFILE -- COMMAND ARGS...\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("compare_run: fork");
        return 1;
    }
    if (child == 0) {
        execvp(argv[3], argv + 3);
        std::fprintf(stderr, "compare_run: %s: %s\n", argv[3], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("compare_run: wait4");
            return 1;
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "cost cpu_s=%.3f switches=%ld rss_kib=%ld wall_s=%.3f status=%d\n", cpu,
                 usage.ru_nvcsw + usage.ru_nivcsw, usage.ru_maxrss, wall, code);
    std::fclose(out);
    return code;
}
