#pragma once
#include <string>

#include "platform/safe_file.h"

namespace report {

// The report's files are written with platform::WriteFileNoFollow: whole or not at all, never
// through a symbolic link planted at the chosen path.
using platform::ChunkSink;

// The Chinese sentence for a failure to write `path` (a full sentence with the path).
std::string WriteFailureText(platform::SafeWriteFailure failure, const std::string& path);

}  // namespace report
