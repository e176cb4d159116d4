#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "failure.h"

// Writing a file the user named, in a folder others may write to as well. Plain POSIX.
namespace platform {

enum class SafeWriteFailure {
    kLink,           // a symbolic link (dangling or not) is at the path: nothing was written
    kNotRegular,     // a folder, device or pipe is at the path
    kCannotCreate,   // no new file can be made in the folder
    kCannotWrite,    // writing or syncing failed (a full disk)
    kCannotReplace,  // the new file could not take the path's place
    kAbandoned,      // the producer gave up; nothing was written
};
using SafeWriteOutcome = Outcome<SafeWriteFailure>;

// Receives the next piece of the file; false when it could not be written.
using ChunkSink = std::function<bool(std::string_view)>;

// Refuses a path that is a symbolic link or not a regular file; nothing when it is absent or a
// regular file. For checking every path of a set before any of them is written.
[[nodiscard]] SafeWriteOutcome CheckWriteTarget(const std::string& path);

// Writes what `produce` hands to its sink into `path`, whole or not at all, and never through
// a symbolic link. The path is looked at with lstat first and a link there is refused; the
// content goes to a new file made exclusively beside the path itself (in the folder the path
// names, not a link's target's), is synced and renamed over the path, and the folder is
// synced. rename replaces whatever is at the path by then without following it, so a link
// planted after the check is replaced, not written through. A replaced file's permission bits
// (0777 only) are kept; a new file gets 0666 less the umask. `produce` returns false to abandon
// the file. On failure an existing file stays as it was, and the failure's cause is the
// system's words for the step that failed.
[[nodiscard]] SafeWriteOutcome WriteFileNoFollow(
    const std::string& path, const std::function<bool(const ChunkSink&)>& produce);
// The same for content at hand.
[[nodiscard]] SafeWriteOutcome WriteFileNoFollow(const std::string& path, std::string_view bytes);

}  // namespace platform
