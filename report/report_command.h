#pragma once
#include <ostream>
#include <string>
#include <vector>

// The command-line program vorelin-speedtest-report: its options, messages and exit status.
namespace report {

enum ExitStatus { kExitWritten = 0, kExitNoResults = 1, kExitUsage = 2, kExitFailed = 3 };

// Runs the command with `args` (the program's name left out); messages go to `out` and `err`.
int RunReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace report
