#pragma once
#include <string>
#include <vector>

// File the host combo box's items are saved to, in the current directory.
inline constexpr const char* kComboListFile = "ipList_combo.ini";

// Writes each item followed by CR LF. The file is replaced whole: written to a new temporary
// file beside it (never one found there), given the old file's permission bits (0777 only),
// synced, renamed over it, and the folder synced, so a failure or a crash never leaves it half
// written; the temporary files a crash left (`path` + ".XXXXXX", this user's, a minute old) are
// removed at the next write. A symbolic link at `path` is replaced, not followed. False when it
// could not be written durably.
bool WriteComboListFile(const std::string& path, const std::vector<std::string>& items);
