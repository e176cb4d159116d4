// vorelin-speedtest-report: writes a report for support from the measurement record.
#include <iostream>

#include "report_command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return report::RunReportCommand(args, std::cout, std::cerr);
}
