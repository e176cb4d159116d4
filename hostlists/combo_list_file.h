#pragma once
#include <string>
#include <vector>

// File the host combo box's items are saved to, in the current directory.
inline constexpr const char* kComboListFile = "ipList_combo.ini";

// Writes each item followed by CR LF. The file is replaced whole (written beside it, then
// renamed over it), so a failure never leaves it half written. False when it could not be.
bool WriteComboListFile(const std::string& path, const std::vector<std::string>& items);
