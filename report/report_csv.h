#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record_reader.h"
#include "write_failure_text.h"

// The CSV of the whole results beside a report: UTF-8 with a byte-order mark (spreadsheets
// take it for UTF-8 then), CR LF line ends, fields quoted as RFC 4180 wants.
namespace report {

// `field` as one CSV field, appended to `out`. A text that a spreadsheet would take for a
// formula (=, +, -, @ first) gets a leading apostrophe, so that opening the file runs nothing.
void AppendCsvField(std::string& out, std::string_view field);

class CsvWriter {
public:
    explicit CsvWriter(const ChunkSink& sink);
    // Header line first, then one line per result.
    void Add(const ResultRow& row);
    // Hands the rest to the sink; false when any piece could not be written.
    bool Finish();
    int64_t Rows() const { return rows_; }

private:
    void Flush();

    const ChunkSink& sink_;
    std::vector<char> buffer_;  // handed to the sink whenever the next line might not fit
    size_t used_ = 0;
    bool ok_ = true;
    int64_t rows_ = 0;
    int64_t cachedSecond_ = INT64_MIN;
    std::string cachedTime_;  // "2026-12-13 08:00:05" of cachedSecond_
    std::string cachedList_, cachedListName_;
};

}  // namespace report
