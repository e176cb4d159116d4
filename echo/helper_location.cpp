#include "echo/helper_location.h"

#include <unistd.h>

#include <mutex>

#include "echo/echo_service.h"

namespace platform {
namespace {

// The path set by SetEchoHelperPath. Reached through a function: programs from the build tree
// set it while static objects are being made, and it is never destroyed, since worker threads
// may still start a helper while the process exits.
struct PathOverride {
    std::mutex mutex;  // guards path
    std::string path;
};

PathOverride& TheOverride() {
    static PathOverride* override = new PathOverride;
    return *override;
}

bool IsExecutable(const std::string& path) {
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> Candidates() {
    if (std::string path = EchoHelperPath(); !path.empty()) return {path};
    std::vector<std::string> out;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<size_t>(n));
        dir.erase(dir.rfind('/') + 1);
        out.push_back(dir + "echohelper");
    }
    out.push_back(ECHO_HELPER_INSTALL_PATH);
    return out;
}

}  // namespace

namespace echo {

std::string InstalledHelperPath() { return ECHO_HELPER_INSTALL_PATH; }

HelperLookup FindHelper() {
    HelperLookup lookup;
    for (const auto& candidate : Candidates()) {
        if (lookup.path.empty() && IsExecutable(candidate)) lookup.path = candidate;
        lookup.lookedAt += (lookup.lookedAt.empty() ? "" : " ") + candidate;
    }
    return lookup;
}

}  // namespace echo

void SetEchoHelperPath(const std::string& path) {
    PathOverride& o = TheOverride();
    std::lock_guard lock(o.mutex);
    o.path = path;
}

std::string EchoHelperPath() {
    PathOverride& o = TheOverride();
    std::lock_guard lock(o.mutex);
    return o.path;
}

}  // namespace platform
