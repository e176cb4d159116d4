#pragma once
#include <cstdint>
#include <string>

// Writes a report for support: the HTML page and the CSV of the whole results beside it,
// each whole or not at all (the CSV first: nothing is written when the span holds no
// result). The same call serves the command-line program and the window's action.
namespace report {

struct ReportRequest {
    std::string recordPath;
    int64_t fromMs = 0;
    int64_t toMs = 0;
    std::string htmlPath;
    std::string csvPath;  // empty: CsvPathBeside(htmlPath)
    // Trace the server nodes' routes now when the record holds none near the span's end and
    // the span ends about now (report_routes.h).
    bool traceRoutes = true;
};

enum class ReportStatus { kWritten, kNoResults, kFailed };

struct ReportOutcome {
    ReportStatus status;
    std::string message;  // Chinese, for the user: what was written, or why nothing was
};

ReportOutcome WriteReport(const ReportRequest& request);

// "a/b.html" -> "a/b.csv"; any other name gets ".csv" appended.
std::string CsvPathBeside(const std::string& htmlPath);

// $XDG_DATA_HOME/vorelin-speedtest/record.sqlite3, XDG_DATA_HOME defaulting to
// ~/.local/share; empty when neither it nor HOME is set.
std::string DefaultRecordPath();

// The program version the report names.
const char* ProgramVersion();

}  // namespace report
