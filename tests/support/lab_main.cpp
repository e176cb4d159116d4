/*
 * GoogleTest flags are parsed first; the lab check comes before setUp, so setUp never runs outside
 * the lab.
 */
#include "tests/support/gtest_support.h"

namespace support {

int RunLabTests(int argc, char** argv, const std::string& program, int (*setUp)()) {
    ::testing::InitGoogleTest(&argc, argv);
    if (int code = RequireLab(program)) return code;
    if (setUp) {
        if (int code = setUp()) return code;
    }
    return RUN_ALL_TESTS();
}

}  // namespace support
