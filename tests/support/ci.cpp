/*
 * Lets a test skip only outside CI: InCi reads CI, SkipExitCode prints the reason and returns 77,
 * or 1 under CI, and RequireLab applies this when LAB_MODE is empty.
 */
#include "tests/support/ci.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace support {

bool InCi() {
    const char* value = std::getenv("CI");
    // Unset, empty, "0" and "false" count as outside CI; any other value, such as "FALSE" or "1",
    // counts as inside.
    return value && *value && std::strcmp(value, "0") != 0 && std::strcmp(value, "false") != 0;
}

std::string LabMode() {
    const char* mode = std::getenv("LAB_MODE");
    return mode ? mode : "";
}

int SkipExitCode(const std::string& program, const std::string& reason) {
    if (InCi()) {
        std::fprintf(stderr, "%s: FAILED: CI is set, so it may not skip; it would have: %s\n",
                     program.c_str(), reason.c_str());
        return 1;
    }
    std::fprintf(stderr, "%s: SKIPPED: %s\n", program.c_str(), reason.c_str());
    return 77;
}

int RequireLab(const std::string& program) {
    if (!LabMode().empty()) return 0;
    return SkipExitCode(program,
                        "not inside the lab; run it through lab/run-in-lab (as root), which "
                        "builds the test network");
}

}  // namespace support
