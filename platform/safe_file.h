#pragma once
#include <string>
#include <string_view>

// Writing a file the user named, in a folder others may write to as well. Plain POSIX.
namespace platform {

enum class SafeWriteFailure {
    kNone,
    kLink,           // a symbolic link (dangling or not) is at the path: nothing was written
    kNotRegular,     // a folder, device or pipe is at the path
    kCannotCreate,   // no new file can be made in the folder
    kCannotWrite,    // writing or syncing failed (a full disk)
    kCannotReplace,  // the new file could not take the path's place
};

// Writes `bytes` to `path` whole or not at all, and never through a symbolic link. The path is
// looked at with lstat first and a link there is refused; the content goes to a new file made
// exclusively beside the path itself (in the folder the path names, not a link's target's), is
// synced and renamed over the path, and the folder is synced. rename replaces whatever is at
// the path by then without following it, so a link planted after the check is replaced, not
// written through. A replaced file's permission bits (0777 only) are kept; a new file gets 0666
// less the umask. On failure an existing file stays as it was, and `error` (when given) gets
// the errno of the step that failed.
SafeWriteFailure WriteFileNoFollow(const std::string& path, std::string_view bytes,
                                   int* error = nullptr);

}  // namespace platform
