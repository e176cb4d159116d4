#pragma once
// Whether a test may skip. Outside CI a test that cannot run here (no lab, no font, no right)
// skips and says why; where CI is set the same test fails and says what was missing, so a run
// that checked nothing can never look green.
#include <string>

namespace support {

// True when the CI environment variable is set to anything but "", "0" or "false".
bool InCi();

// What lab/run-in-lab sets inside its namespace ("dgram" or "raw"); empty outside the lab.
std::string LabMode();

// For a main() that cannot run its tests here: prints "PROGRAM: SKIPPED: REASON" and returns
// 77 (CTest's skip code for these tests), or under CI prints why that is a failure and returns 1.
int SkipExitCode(const std::string& program, const std::string& reason);

// For a main() that runs only inside lab/run-in-lab: 0 when inside, else SkipExitCode's value.
int RequireLab(const std::string& program);

}  // namespace support
