/*
 * Turns a request into a report on disk. It checks both output paths, then opens the record. It
 * streams every whole result into the CSV while CollectReport fills ReportData, then adds routes
 * and writes the HTML page. The CSV is written inside WriteFileNoFollow's callback, so the page's
 * data is complete only once that write returns. The HTML is written last, and only when the CSV
 * step succeeded. Each early return maps its case to a ReportStatus and a message for the user.
 */
#include "report_builder.h"

#include <cstdlib>

#include "csv_pipeline.h"
#include "record_reader.h"
#include "report_data.h"
#include "report_html.h"
#include "report_routes.h"
#include "report_text.h"
#include "time_span.h"
#include "write_failure_text.h"

#ifndef REPORT_PROGRAM_VERSION
#define REPORT_PROGRAM_VERSION "?"
#endif

namespace report {

const char* ProgramVersion() { return REPORT_PROGRAM_VERSION; }

// Each suffix is tried in turn, and a match counts only when a character other than '/' comes
// before it. For example, "r.htm" becomes "r.csv" and "r.txt" becomes "r.txt.csv". Both "a/.html"
// and ".html" keep their name and get ".csv" appended.
std::string CsvPathBeside(const std::string& htmlPath) {
    for (const char* ext : {".html", ".htm", ".HTML", ".HTM"}) {
        const std::string e = ext;
        if (htmlPath.size() > e.size() &&
            htmlPath.compare(htmlPath.size() - e.size(), e.size(), e) == 0 &&
            htmlPath[htmlPath.size() - e.size() - 1] != '/') {
            return htmlPath.substr(0, htmlPath.size() - e.size()) + ".csv";
        }
    }
    return htmlPath + ".csv";
}

// An XDG_DATA_HOME that is set but relative falls through to HOME. An empty result leaves the
// caller without a default record.
std::string DefaultRecordPath() {
    std::string base;
    const char* data = std::getenv("XDG_DATA_HOME");
    // The base directory rules ignore a relative XDG_DATA_HOME.
    if (data && data[0] == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    return base + "/vorelin-speedtest/record.sqlite3";
}

ReportOutcome WriteReport(const ReportRequest& request) {
    const std::string csvPath =
        request.csvPath.empty() ? CsvPathBeside(request.htmlPath) : request.csvPath;
    // Refuse a link at either path before anything is written.
    for (const std::string* path : {&request.htmlPath, &csvPath}) {
        if (const platform::SafeWriteOutcome refused = platform::CheckWriteTarget(*path)) {
            return {ReportStatus::kFailed, WriteFailureText(refused->kind, *path)};
        }
    }
    // This text is built up front from the requested span and is used only when the span turns out
    // to hold no results.
    const std::string noResults =
        Fill(Text::kNoResults, LocalTimeText(request.fromMs), LocalTimeText(request.toMs));
    RecordReader::Opened opened = RecordReader::Open(request.recordPath);
    if (!opened) {
        // A missing record is not treated as a failure: it is reported as no results, with its own
        // message naming the path.
        if (opened.failure().kind == RecordReader::OpenFailure::kMissing) {
            return {ReportStatus::kNoResults, Fill(Text::kNoRecord, request.recordPath)};
        }
        return {ReportStatus::kFailed,
                Fill(Text::kRecordUnreadable, request.recordPath, opened.failure().cause)};
    }
    std::unique_ptr<RecordReader> reader = std::move(*opened);

    ReportData data;
    data.version = ProgramVersion();
    data.generatedMs = NowMs();
    bool readFailed = false;
    // CollectReport runs inside the CSV write, so each whole result is handed to the CSV as soon
    // as it is read.
    const platform::SafeWriteOutcome csvFailure =
        platform::WriteFileNoFollow(csvPath, [&](const ChunkSink& sink) {
            CsvPipeline csv(sink);
            if (!CollectReport(*reader, request.fromMs, request.toMs, data,
                               [&](const ResultRow& row) { csv.Add(row); })) {
                // On a read error the pipeline is still finished and false is returned, so no CSV
                // is kept. readFailed records that the record, not the write, was the cause.
                readFailed = true;
                csv.Finish();
                return false;
            }
            const bool written = csv.Finish();
            return written && !data.hosts.empty();  // nothing to report: no file either
        });
    // This is checked before csvFailure because a read error also makes the write report a
    // failure.
    if (readFailed) {
        return {ReportStatus::kFailed,
                Fill(Text::kRecordUnreadable, request.recordPath, reader->Cause())};
    }
    // An abandoned write with no hosts is the empty span, because the callback returned false on
    // purpose, so it is not an error.
    if (csvFailure && csvFailure->kind == platform::SafeWriteFailure::kAbandoned &&
        data.hosts.empty()) {
        return {ReportStatus::kNoResults, noResults};
    }
    if (csvFailure) {
        return {ReportStatus::kFailed, WriteFailureText(csvFailure->kind, csvPath)};
    }
    // Routes are collected only after the CSV succeeded, so a span without results never gets this
    // far. The time is read again here rather than reusing generatedMs.
    if (!CollectRoutes(*reader, data, request.traceRoutes, NowMs())) {
        return {ReportStatus::kFailed,
                Fill(Text::kRecordUnreadable, request.recordPath, reader->Cause())};
    }
    // The page is rendered whole in memory and written in one call, after the CSV is already in
    // place.
    const std::string html = ReportHtml(data);
    if (const platform::SafeWriteOutcome htmlFailure =
            platform::WriteFileNoFollow(request.htmlPath, html)) {
        return {ReportStatus::kFailed, WriteFailureText(htmlFailure->kind, request.htmlPath)};
    }
    return {ReportStatus::kWritten, Fill(Text::kWritten, request.htmlPath, csvPath)};
}

}  // namespace report
