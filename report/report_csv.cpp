#include "report_csv.h"

#include <charconv>

#include "report_text.h"
#include "time_span.h"

namespace report {
namespace {

constexpr size_t kFlushBytes = 1 << 20;

void AppendInt(std::string& out, int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view field) {
    const bool formula = !field.empty() &&
                         (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@');
    const bool quote = formula || field.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quote) {
        out.append(field);
        return;
    }
    out.push_back('"');
    if (formula) out.push_back('\'');
    for (const char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

CsvWriter::CsvWriter(const ChunkSink& sink) : sink_(sink) {
    buffer_.reserve(kFlushBytes + 4096);
    buffer_ = "\xEF\xBB\xBF";
    buffer_ += TextOf(Text::kCsvHeader);
    buffer_ += "\r\n";
}

void CsvWriter::Add(const ResultRow& row) {
    const int64_t second = row.timeMs >= 0 ? row.timeMs / 1000 : -((-row.timeMs + 999) / 1000);
    if (second != cachedSecond_) {
        cachedSecond_ = second;
        cachedTime_ = LocalTimeText(second * 1000, true);
    }
    std::string& out = buffer_;
    AppendInt(out, row.timeMs);
    out.push_back(',');
    out += cachedTime_;
    const int ms = static_cast<int>(row.timeMs - second * 1000);
    out.push_back('.');
    out.push_back(static_cast<char>('0' + ms / 100));
    out.push_back(static_cast<char>('0' + ms / 10 % 10));
    out.push_back(static_cast<char>('0' + ms % 10));
    out.push_back(',');
    if (row.list != cachedList_) {
        cachedList_.assign(row.list);
        cachedListName_ = ListName(row.list);
    }
    out += cachedListName_;
    out.push_back(',');
    AppendCsvField(out, row.host);
    out.push_back(',');
    AppendCsvField(out, row.description);
    out.push_back(',');
    AppendCsvField(out, row.address);
    out.push_back(',');
    if (row.rttMs >= 0) AppendInt(out, row.rttMs);
    out.push_back(',');
    AppendInt(out, row.ttl);
    out.push_back(',');
    AppendCsvField(out, row.router);
    out += "\r\n";
    ++rows_;
    if (out.size() >= kFlushBytes) Flush();
}

void CsvWriter::Flush() {
    if (ok_ && !buffer_.empty()) ok_ = sink_(buffer_);
    buffer_.clear();
}

bool CsvWriter::Finish() {
    Flush();
    return ok_;
}

}  // namespace report
