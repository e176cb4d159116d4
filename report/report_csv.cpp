/*
 * Formats result rows as CSV lines into a byte buffer and hands the buffer to the sink in pieces.
 * Before writing raw bytes with the Put helpers, Add reserves room for the longest line it could
 * produce, flushing first when that room is not left. Finish flushes what remains and reports
 * whether every piece offered reached the sink. AppendCsvField shares the same quoting rules for
 * callers that build strings.
 */
#include "report_csv.h"

#include <charconv>
#include <cstring>

#include "report_text.h"
#include "time_span.h"

namespace report {
namespace {

// This is 1 MiB; a single line longer than this grows the buffer instead.
constexpr size_t kBufferBytes = 1 << 20;

bool IsFormula(std::string_view field) {
    return !field.empty() &&
           (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@');
}

// Quoting is needed for formulas, fields that start or end with a space, and fields containing a
// comma, double quote, CR or LF.
bool NeedsQuotes(std::string_view field) {
    if (IsFormula(field) || (!field.empty() && (field.front() == ' ' || field.back() == ' '))) {
        return true;
    }
    for (const char c : field) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

// Writes `field` at `p` as one CSV field (at most 3 + 2 × its size bytes); returns the end.
char* PutField(char* p, std::string_view field) {
    if (!NeedsQuotes(field)) {
        std::memcpy(p, field.data(), field.size());
        return p + field.size();
    }
    *p++ = '"';
    // The apostrophe goes inside the quotes: =A is written as "'=A", five bytes, which is within
    // the bound of 3 + 2 × size.
    if (IsFormula(field)) *p++ = '\'';
    for (const char c : field) {
        if (c == '"') *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

// A 24-byte window is enough for any int64_t in decimal, sign included.
char* PutInt(char* p, int64_t value) { return std::to_chars(p, p + 24, value).ptr; }

char* Put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

}  // namespace

// The string grows by the most PutField can need, then shrinks to the bytes actually written.
void AppendCsvField(std::string& out, std::string_view field) {
    const size_t size = out.size();
    out.resize(size + 3 + 2 * field.size());
    out.resize(static_cast<size_t>(PutField(out.data() + size, field) - out.data()));
}

CsvWriter::CsvWriter(const ChunkSink& sink) : sink_(sink), buffer_(kBufferBytes) {
    // The byte-order mark and header go into the buffer first, so they reach the sink with the
    // first flush.
    const std::string header = std::string("\xEF\xBB\xBF") + TextOf(Text::kCsvHeader) + "\r\n";
    used_ = static_cast<size_t>(Put(buffer_.data(), header) - buffer_.data());
}

void CsvWriter::Add(const ResultRow& row) {
    // Rounds toward minus infinity: −1 ms falls in second −1 with 999 ms left over, which keeps
    // the three-digit fraction within 0 to 999.
    const int64_t second = row.timeMs >= 0 ? row.timeMs / 1000 : -((-row.timeMs + 999) / 1000);
    // Consecutive rows usually share a second and a list, so the time text and list name are
    // rebuilt only when these change.
    if (second != cachedSecond_) {
        cachedSecond_ = second;
        cachedTime_ = LocalTimeText(second * 1000, true);
    }
    if (row.list != cachedList_) {
        cachedList_.assign(row.list);
        cachedListName_ = ListName(row.list);
    }
    // Room for the longest this line can be.
    const size_t room =
        128 + cachedTime_.size() + cachedListName_.size() +
        2 * (row.host.size() + row.description.size() + row.address.size() + row.router.size());
    if (used_ + room > buffer_.size()) {
        Flush();
        // A line bigger than the whole buffer makes the buffer grow, so the raw writes below never
        // run past its end.
        if (room > buffer_.size()) buffer_.resize(room);
    }
    char* const start = buffer_.data() + used_;
    char* p = start;
    p = PutInt(p, row.timeMs);
    *p++ = ',';
    p = Put(p, cachedTime_);
    const int ms = static_cast<int>(row.timeMs - second * 1000);
    *p++ = '.';
    *p++ = static_cast<char>('0' + ms / 100);
    *p++ = static_cast<char>('0' + ms / 10 % 10);
    *p++ = static_cast<char>('0' + ms % 10);
    *p++ = ',';
    p = Put(p, cachedListName_);
    *p++ = ',';
    p = PutField(p, row.host);
    *p++ = ',';
    p = PutField(p, row.description);
    *p++ = ',';
    p = PutField(p, row.address);
    *p++ = ',';
    // A loss (rttMs below 0) leaves the RTT field empty.
    if (row.rttMs >= 0) p = PutInt(p, row.rttMs);
    *p++ = ',';
    p = PutInt(p, row.ttl);
    *p++ = ',';
    p = PutField(p, row.router);
    *p++ = '\r';
    *p++ = '\n';
    used_ += static_cast<size_t>(p - start);
    ++rows_;
}

void CsvWriter::Flush() {
    // Once the sink refuses a piece, later pieces are not offered. used_ is reset either way so
    // the buffer is reused.
    if (ok_ && used_ > 0) ok_ = sink_(std::string_view(buffer_.data(), used_));
    used_ = 0;
}

bool CsvWriter::Finish() {
    Flush();
    return ok_;
}

}  // namespace report
