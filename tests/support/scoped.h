#pragma once
// Guards for state a test changes that outlives it: each puts the old state back when it goes
// out of scope, also when a failed assertion leaves the test early.
#include <filesystem>
#include <string>

namespace support {

// Uses the echo helper at `path` from the next start of the service (the running one is
// stopped); the earlier path and a fresh start come back at the end of the scope.
class ScopedEchoHelperPath {
public:
    explicit ScopedEchoHelperPath(const std::string& path);
    ~ScopedEchoHelperPath();
    ScopedEchoHelperPath(const ScopedEchoHelperPath&) = delete;
    ScopedEchoHelperPath& operator=(const ScopedEchoHelperPath&) = delete;
    // Changes the path again within the scope (the service restarts on its next call).
    void Set(const std::string& path);

private:
    std::string before_;
};

// Writes net.ipv4.ping_group_range of this network namespace (only in the lab's); the old
// range comes back at the end. ok() is false when the file could not be read or written.
class ScopedPingGroupRange {
public:
    explicit ScopedPingGroupRange(const std::string& range);
    ~ScopedPingGroupRange();
    ScopedPingGroupRange(const ScopedPingGroupRange&) = delete;
    ScopedPingGroupRange& operator=(const ScopedPingGroupRange&) = delete;
    bool Set(const std::string& range);
    bool ok() const { return ok_; }

private:
    std::string before_;
    bool ok_ = false;
};

// Works in `folder` (created if missing) until the end of the scope.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& folder);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
    bool ok() const { return ok_; }

private:
    std::filesystem::path before_;
    bool ok_ = false;
};

// A fresh folder under /tmp, removed with everything in it at the end of the scope.
class ScopedTempDir {
public:
    explicit ScopedTempDir(const std::string& prefix = "speedtest-test");
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace support
