#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace platform {
namespace {

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file-creation mask, read without setting it (umask() would change it for every thread of
// the process for a moment).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            std::string octal;
            status >> octal;
            return static_cast<mode_t>(std::strtoul(octal.c_str(), nullptr, 8));
        }
        status.ignore(4096, '\n');
    }
    return 022;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

SafeWriteFailure WriteFileNoFollow(const std::string& path, std::string_view bytes, int* error) {
    int ignored = 0;
    int& err = error ? *error : ignored;
    err = 0;
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return SafeWriteFailure::kLink;
        if (!S_ISREG(st.st_mode)) return SafeWriteFailure::kNotRegular;
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        err = errno;
        return SafeWriteFailure::kCannotCreate;
    }
    // A fresh name, made with O_EXCL: nothing found in the folder beforehand is ever opened.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return SafeWriteFailure::kCannotCreate;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return SafeWriteFailure::kCannotWrite;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        return SafeWriteFailure::kCannotReplace;
    }
    // Makes the rename itself durable; some file systems cannot sync a folder.
    int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return SafeWriteFailure::kNone;
}

}  // namespace platform
