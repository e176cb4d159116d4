#pragma once
// A helper program (the echo helper, or a stand-in) talked to directly over a socket pair,
// line by line, as the echo client talks to it: for lab tests of the helper itself.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

extern char** environ;

namespace support {

// Talks to a helper process directly, line by line.
class HelperPipe {
public:
    // `args` start with the program to run; a path alone runs it without arguments.
    explicit HelperPipe(const std::string& path) : HelperPipe(std::vector<std::string>{path}) {}
    explicit HelperPipe(std::vector<std::string> args) {
        start_ = std::chrono::steady_clock::now();
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
        posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(sv[1]);
        fd_ = sv[0];
    }
    ~HelperPipe() {
        close(fd_);
        if (status_ < 0 && pid_ > 0) {
            EXPECT_TRUE(SignalProcess(pid_, SIGKILL));
            waitpid(pid_, nullptr, 0);
        }
    }
    // Waits for the helper to end; its wait status.
    int Wait() {
        if (status_ < 0 && pid_ > 0) waitpid(pid_, &status_, 0);
        return status_;
    }
    // Waits up to timeoutMs for the helper to end; its wait status, or nothing while it runs.
    std::optional<int> WaitFor(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (status_ < 0 && pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status_;
    }
    // Ends what the helper reads: its input is closed, its output stays readable.
    void CloseInput() { ASSERT_EQ(shutdown(fd_, SHUT_WR), 0); }
    std::chrono::steady_clock::time_point started() const { return start_; }
    void Send(const std::string& text) {
        ASSERT_EQ(send(fd_, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    std::string ReadLine(int timeoutMs = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (buffer_.find('\n') == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            pollfd pfd{fd_, POLLIN, 0};
            if (left <= 0 || poll(&pfd, 1, left) <= 0) return "(nothing)";
            char chunk[4096];
            ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return "(closed)";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
        size_t nl = buffer_.find('\n');
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
    }
    bool Alive() const { return pid_ > 0 && kill(pid_, 0) == 0; }
    int pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int status_ = -1;
    std::chrono::steady_clock::time_point start_;
    std::string buffer_;
};

}  // namespace support
