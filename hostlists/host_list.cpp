#include "host_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr size_t kFieldTextMax = sizeof(HostEntry::address) - 1;

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Length of the character starting at `s[i]`, so that cuts never split one.
size_t CharLength(std::string_view s, size_t i, TextEncoding encoding) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = 1;
    if (encoding == TextEncoding::Gbk) {
        n = (b >= 0x81 && b <= 0xFE) ? 2 : 1;
    } else if (b >= 0xF0) {
        n = 4;
    } else if (b >= 0xE0) {
        n = 3;
    } else if (b >= 0xC0) {
        n = 2;
    }
    return std::min(n, s.size() - i);
}

// Longest prefix of `s` of at most `limit` bytes that ends on a character boundary.
std::string_view CutAtCharacter(std::string_view s, size_t limit, TextEncoding encoding) {
    size_t end = 0;
    while (end < s.size()) {
        size_t next = end + CharLength(s, end, encoding);
        if (next > limit) break;
        end = next;
    }
    return s.substr(0, end);
}

void CopyField(char (&field)[100], std::string_view text) {
    std::memset(field, 0, sizeof field);
    if (!text.empty()) std::memcpy(field, text.data(), text.size());
}

}  // namespace

void HostList::Append(const HostEntry& entry, TextEncoding encoding) {
    entries_.push_back(entry);
    encodings_.push_back(encoding);
}

void HostList::RemoveAt(size_t index) {
    if (index >= entries_.size()) throw std::out_of_range("HostList::RemoveAt");
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    encodings_.erase(encodings_.begin() + static_cast<std::ptrdiff_t>(index));
}

void HostList::Clear() {
    entries_.clear();
    encodings_.clear();
}

std::optional<HostEntry> ParseHostLine(std::string_view line, TextEncoding encoding) {
    if (line.find('.') == std::string_view::npos) return std::nullopt;

    std::string cleaned;
    cleaned.reserve(line.size());
    for (char c : line) {
        if (!IsBlank(c)) cleaned.push_back(c);
    }

    std::string_view text = cleaned;
    size_t dash = text.find('-');
    std::string_view address = text.substr(0, dash);
    std::string_view description =
        dash == std::string_view::npos ? std::string_view{} : text.substr(dash);
    // An address that does not fit would be probed under a name nobody wrote.
    if (address.size() > kFieldTextMax) return std::nullopt;

    HostEntry entry;
    CopyField(entry.address, address);
    CopyField(entry.description, CutAtCharacter(description, kFieldTextMax, encoding));
    return entry;
}

namespace {

// The file's first `limit` bytes, plus one more when there are more. Nothing when it is not a
// regular file or cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& fileName, size_t limit) {
    // Looking first means a device or FIFO is never opened at all; the check on the open
    // descriptor closes the race with a file swapped in between.
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> content;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string bytes;
        bytes.resize(std::min(static_cast<size_t>(st.st_size), limit) + 1);
        size_t done = 0;
        bool failed = false;
        while (done <= limit) {
            if (done == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit + 1));
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        bytes.resize(done);
        if (!failed) content = std::move(bytes);
    }
    ::close(fd);
    return content;
}

void ReportCut(const std::string& fileName, const std::string& what) {
    std::fprintf(stderr, "%s: %s: %s; the rest is ignored\n", program_invocation_short_name,
                 fileName.c_str(), what.c_str());
}

}  // namespace

bool LoadHostList(const std::string& fileName, HostList& list) {
    std::optional<std::string> content = ReadRegularFile(fileName, kHostFileMaxBytes);
    if (!content) return false;
    bool tooLong = content->size() > kHostFileMaxBytes;
    if (!ReadHostLines(WholeLinesWithin(*content, kHostFileMaxBytes), list)) {
        ReportCut(fileName, "more than " + std::to_string(kHostFileMaxEntries) + " hosts");
    } else if (tooLong) {
        ReportCut(fileName, "longer than " + std::to_string(kHostFileMaxBytes) + " bytes");
    }
    return true;
}

std::string_view WholeLinesWithin(std::string_view content, size_t maxBytes) {
    if (content.size() <= maxBytes) return content;
    // A line cut in two would be a host nobody wrote, and a cut character would make a UTF-8
    // file look like code page 936.
    size_t lastEnd = content.substr(0, maxBytes).rfind('\n');
    return lastEnd == std::string_view::npos ? std::string_view{} : content.substr(0, lastEnd + 1);
}

bool ReadHostLines(std::string_view content, HostList& list, size_t maxEntries) {
    std::string_view rest = content;
    TextEncoding encoding = TextEncoding::Gbk;
    if (IsValidUtf8(rest)) {
        encoding = TextEncoding::Utf8;
        if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    }

    size_t taken = 0;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (auto entry = ParseHostLine(line, encoding)) {
            if (taken == maxEntries) return false;
            list.Append(*entry, encoding);
            ++taken;
        }
    }
    return true;
}

std::optional<DescriptionMatch> FindDescription(const HostList& list, std::string_view address) {
    for (size_t i = 0; i < list.Count(); ++i) {
        if (address == list.At(i).address) {
            return DescriptionMatch{list.At(i).description, list.EncodingAt(i)};
        }
    }
    return std::nullopt;
}
