#pragma once
#include <cstdlib>

// Stops the fuzzer on a broken invariant, in every build type (assert would vanish in release).
inline void Require(bool condition) {
    if (!condition) std::abort();
}
