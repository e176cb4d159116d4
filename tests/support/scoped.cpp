/*
 * Implements the scope guards: each constructor saves the state it is about to change, or creates
 * a temp folder, and the destructor restores or removes it. WriteWhole writes one line to a file
 * and reports whether that worked. Failures show through ok(), an empty member or a message on
 * standard error, never by throwing.
 */
#include "tests/support/scoped.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <system_error>

#include "echo/echo_service.h"

namespace support {
namespace {

constexpr const char* kPingGroupRange = "/proc/sys/net/ipv4/ping_group_range";

bool WriteWhole(const char* file, const std::string& text) {
    std::ofstream out(file);
    out << text << '\n';
    out.close();
    // The stream state is read after close(), so a failure while flushing the buffered line also
    // counts.
    return static_cast<bool>(out);
}

}  // namespace

ScopedEchoHelperPath::ScopedEchoHelperPath(const std::string& path)
    : before_(platform::EchoHelperPath()) {
    Set(path);
}

ScopedEchoHelperPath::~ScopedEchoHelperPath() {
    // Stopped before the old path is set back, so a later start does not keep using the test's
    // helper.
    platform::StopEchoService();
    platform::SetEchoHelperPath(before_);
}

void ScopedEchoHelperPath::Set(const std::string& path) {
    platform::StopEchoService();
    platform::SetEchoHelperPath(path);
}

ScopedPingGroupRange::ScopedPingGroupRange(const std::string& range) {
    std::ifstream in(kPingGroupRange);
    // Set runs only when the old range was read; otherwise before_ stays empty and the destructor
    // writes nothing.
    ok_ = static_cast<bool>(std::getline(in, before_)) && Set(range);
}

ScopedPingGroupRange::~ScopedPingGroupRange() {
    if (!before_.empty() && !WriteWhole(kPingGroupRange, before_)) {
        std::fprintf(stderr, "ScopedPingGroupRange: could not put back \"%s\"\n", before_.c_str());
    }
}

bool ScopedPingGroupRange::Set(const std::string& range) {
    ok_ = WriteWhole(kPingGroupRange, range);
    return ok_;
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& folder) {
    std::error_code ec;
    before_ = std::filesystem::current_path(ec);
    // Without the old directory there is nowhere to return to, so the folder is not entered and
    // ok() stays false.
    if (ec) return;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::current_path(folder, ec);
    // Only the result of changing into the folder decides ok(); a folder that already exists is
    // simply entered.
    ok_ = !ec;
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ec;
    if (!before_.empty()) std::filesystem::current_path(before_, ec);
}

ScopedTempDir::ScopedTempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the six X in place; on failure path_ stays empty and the destructor removes
    // nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace support
