#pragma once
#include <functional>
#include <string>
#include <string_view>

// Writes a file the user named, whole or not at all, never through a symbolic link: a link
// planted at the chosen path could otherwise make the program overwrite whatever it points
// to. The content goes to a temporary file beside the path, is flushed to the disk, and is
// renamed over the path (rename replaces a link placed there meanwhile, never its target).
namespace report {

enum class WriteFailure {
    kNone,
    kSymlink,        // the path is a symbolic link
    kNotRegular,     // the path is a folder, device or the like
    kCannotCreate,   // no temporary file in that folder
    kCannotWrite,    // writing or flushing failed (disk full)
    kCannotReplace,  // the rename failed
    kAbandoned,      // the producer gave up; nothing was written
};

// Receives the next piece of the file; false when it could not be written.
using ChunkSink = std::function<bool(std::string_view)>;

// Refuses a path that is a symbolic link or not a regular file; kNone when it is absent or a
// regular file.
WriteFailure CheckTarget(const std::string& path);

// Writes what `produce` hands to its sink into `path`. `produce` returns false to abandon the
// file (the temporary one is removed, the path stays as it was).
WriteFailure WriteFileNoFollow(const std::string& path,
                               const std::function<bool(const ChunkSink&)>& produce);

// The Chinese sentence for a failure to write `path` (a full sentence with the path).
std::string WriteFailureText(WriteFailure failure, const std::string& path);

}  // namespace report
