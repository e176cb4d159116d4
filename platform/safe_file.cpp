/*
 * Writes a file whole or not at all, without following a symbolic link at the path. A producer
 * streams pieces through a sink into a temporary file made beside the target, which is synced,
 * renamed over the target, and then its folder is synced. CheckWriteTarget is the same lstat test
 * on its own, without writing. Success is an empty Outcome; each failure carries a kind and the
 * strerror text of the step that failed.
 */
#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace platform {
namespace {

// A short write only advances the view; a write of zero bytes counts as a failure so the loop
// cannot spin.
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
    // The "Umask:" value is octal, so "0022" gives 022; if the file or the line is missing, 022 is
    // assumed.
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

// "a/b.txt" gives "a", "/x" gives "/" and "x" gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An error of 0 leaves the cause empty.
SafeWriteOutcome Failed(SafeWriteFailure kind, int error) {
    return Failure<SafeWriteFailure>{kind, error ? std::strerror(error) : std::string()};
}

}  // namespace

SafeWriteOutcome CheckWriteTarget(const std::string& path) {
    struct stat st;
    // Any lstat failure, not only absence, lets the path pass.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return Failed(SafeWriteFailure::kLink, 0);
    if (!S_ISREG(st.st_mode)) return Failed(SafeWriteFailure::kNotRegular, 0);
    return std::nullopt;
}

SafeWriteOutcome WriteFileNoFollow(const std::string& path,
                                   const std::function<bool(const ChunkSink&)>& produce) {
    // With umask 022 a new file gets 0644.
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return Failed(SafeWriteFailure::kLink, 0);
        if (!S_ISREG(st.st_mode)) return Failed(SafeWriteFailure::kNotRegular, 0);
        // The 0777 mask drops the setuid, setgid and sticky bits of the file being replaced.
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        return Failed(SafeWriteFailure::kCannotCreate, errno);
    }
    // A fresh name, made with O_EXCL: nothing found in the folder beforehand is ever opened.
    std::string temp = path + ".XXXXXX";
    // mkostemp creates the file with mode 0600, so fchmod sets the intended mode afterwards.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Failed(SafeWriteFailure::kCannotCreate, errno);
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    bool written = error == 0;
    // If fchmod failed, the producer is never called. The first failed write turns the sink false
    // for good and keeps that write's errno.
    const bool complete = written && produce([&](std::string_view piece) {
                              if (written && !WriteAll(fd, piece)) {
                                  written = false;
                                  error = errno;
                              }
                              return written;
                          });
    if (written && complete && ::fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    // close runs on every path, but its error counts only when nothing had failed before it.
    if (::close(fd) != 0 && written && complete) {
        written = false;
        error = errno;
    }
    if (!written || !complete) {
        ::unlink(temp.c_str());
        // A producer that gives up with every write done yields kAbandoned with no cause.
        return written ? Failed(SafeWriteFailure::kAbandoned, 0)
                       : Failed(SafeWriteFailure::kCannotWrite, error);
    }
    // errno is saved before unlink, which could overwrite it.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        // A folder put at the path meanwhile.
        if (error == EISDIR) return Failed(SafeWriteFailure::kNotRegular, error);
        return Failed(SafeWriteFailure::kCannotReplace, error);
    }
    // Makes the rename itself durable; some file systems cannot sync a folder.
    int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The folder sync's result is not checked, so success is returned either way.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

SafeWriteOutcome WriteFileNoFollow(const std::string& path, std::string_view bytes) {
    // If the single write fails, the sink returns false, and the result is kCannotWrite rather
    // than kAbandoned.
    return WriteFileNoFollow(path, [bytes](const ChunkSink& sink) { return sink(bytes); });
}

}  // namespace platform
