#pragma once
#include <string>

// Why a host list may stay empty, told to the user inside the list instead of in a message.
enum class HostFileState {
    kHasHosts,    // the file gave at least one host
    kMissing,     // no regular file of that name
    kUnreadable,  // there, but it cannot be opened for reading
    kNoHosts,     // read, but no line holds a host
};

struct HostFileCheck {
    HostFileState state = HostFileState::kHasHosts;
    std::string folder;     // absolute path of the folder the file is looked for in
    std::string otherCase;  // a file in that folder whose name differs only in case, or empty
};

// Checks `fileName` (relative to the current folder, or absolute); `hostCount` is what reading
// it gave.
HostFileCheck CheckHostFile(const std::string& fileName, size_t hostCount);
