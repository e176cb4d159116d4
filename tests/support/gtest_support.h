#pragma once
// The GoogleTest side of the test support: skips that fail under CI, and the lab test main().
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ci.h"

// Skips the current test with `reason` (a std::string or text), or fails it when CI is set.
// Use where a test cannot run here, never where the code under test misbehaves.
#define SKIP_OR_FAIL(reason)                                                        \
    do {                                                                            \
        const std::string skip_reason_ = (reason);                                  \
        if (::support::InCi()) {                                                    \
            GTEST_FAIL() << "CI is set, so this test may not skip; it would have: " \
                         << skip_reason_;                                           \
        } else {                                                                    \
            GTEST_SKIP() << skip_reason_;                                           \
        }                                                                           \
    } while (0)

namespace support {

// main() of a GoogleTest program that runs only inside lab/run-in-lab: returns 77 outside the
// lab (1 under CI), else runs every test after `setUp` (when given) returned 0; a non-zero
// value of `setUp` is returned as it is.
int RunLabTests(int argc, char** argv, const std::string& program, int (*setUp)() = nullptr);

}  // namespace support
