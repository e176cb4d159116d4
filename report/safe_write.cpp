/*
 * Writes a file by streaming pieces into a fresh temporary file beside the target, syncing it and
 * renaming it over the target. The target is thus either left as it was or wholly replaced.
 * CheckTarget refuses links and non-regular files both before writing and again just before the
 * rename. Any failure removes the temporary file, and WriteFailureText words each outcome.
 */
#include "safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "report_text.h"

namespace report {
namespace {

// Loops because write may take only part of the data; an interrupted call is retried.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// For example, "/tmp/r.html" gives "/tmp", "/r.html" gives "/", and "r.html" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

WriteFailure CheckTarget(const std::string& path) {
    struct stat st {};
    // A path that cannot be examined, such as one that does not exist yet, is not refused here;
    // creating the file decides.
    if (lstat(path.c_str(), &st) != 0) return WriteFailure::kNone;
    if (S_ISLNK(st.st_mode)) return WriteFailure::kSymlink;
    if (!S_ISREG(st.st_mode)) return WriteFailure::kNotRegular;
    return WriteFailure::kNone;
}

WriteFailure WriteFileNoFollow(const std::string& path,
                               const std::function<bool(const ChunkSink&)>& produce) {
    if (const WriteFailure refused = CheckTarget(path); refused != WriteFailure::kNone) {
        return refused;
    }
    // The temporary file sits in the target's folder, so the rename stays within one file system.
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    // mkstemp opens with O_CREAT | O_EXCL: it never follows a link either.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return WriteFailure::kCannotCreate;
    temp.assign(name.data());
    // mkostemp creates the file readable by its owner only; this makes the report readable like an
    // ordinary file.
    fchmod(fd, 0644);
    bool written = true;
    const bool complete = produce([&](std::string_view piece) {
        // After the first failed write, the short-circuit skips the remaining pieces and the sink
        // returns false, which lets produce stop early.
        written = written && WriteAll(fd, piece);
        return written;
    });
    WriteFailure failure = WriteFailure::kNone;
    if (!complete) {
        // A producer that gave up with every write done counts as kAbandoned; a failed write takes
        // precedence over that.
        failure = written ? WriteFailure::kAbandoned : WriteFailure::kCannotWrite;
    } else if (!written || fsync(fd) != 0) {
        failure = WriteFailure::kCannotWrite;
    }
    if (close(fd) != 0 && failure == WriteFailure::kNone) failure = WriteFailure::kCannotWrite;
    if (failure == WriteFailure::kNone && CheckTarget(path) == WriteFailure::kNotRegular) {
        failure = WriteFailure::kNotRegular;  // a folder appeared there meanwhile
    }
    if (failure == WriteFailure::kNone && rename(temp.c_str(), path.c_str()) != 0) {
        failure = WriteFailure::kCannotReplace;
    }
    // On any failure the target is untouched and only the temporary file is removed.
    if (failure != WriteFailure::kNone) {
        unlink(temp.c_str());
        return failure;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // A failed folder sync does not turn a completed replace into a failure.
        fsync(dir);
        close(dir);
    }
    return WriteFailure::kNone;
}

std::string WriteFailureText(WriteFailure failure, const std::string& path) {
    switch (failure) {
        case WriteFailure::kNone:
            return {};
        case WriteFailure::kSymlink:
            return Fill(Text::kWriteSymlink, path);
        case WriteFailure::kNotRegular:
            return Fill(Text::kWriteNotRegular, path);
        case WriteFailure::kCannotCreate:
            return Fill(Text::kWriteFailed, path, TextOf(Text::kWriteCannotCreate));
        case WriteFailure::kCannotWrite:
        case WriteFailure::kAbandoned:
            return Fill(Text::kWriteFailed, path, TextOf(Text::kWriteCannotWrite));
        case WriteFailure::kCannotReplace:
            return Fill(Text::kWriteFailed, path, TextOf(Text::kWriteCannotReplace));
    }
    return {};
}

}  // namespace report
