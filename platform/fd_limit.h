#pragma once
#include <cstdint>

namespace platform {

// Raises the soft limit on open files to the hard limit, since every worker holds descriptors.
// Returns the soft limit in force afterwards (0 if it cannot be read).
uint64_t RaiseOpenFileLimit();

}  // namespace platform
