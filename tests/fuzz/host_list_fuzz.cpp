// Host-list files come from users' editors: any bytes must load into well-formed entries, and
// the per-file limits must cut exactly where they say. The first two bytes pick small limits so
// that short inputs reach them; the rest is the file.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "fuzz_check.h"
#include "host_list.h"
#include "text_encoding.h"

namespace {

void CheckEntries(const HostList& list) {
    for (size_t i = 0; i < list.Count(); ++i) {
        const HostEntry& e = list.At(i);
        size_t addressLength = strnlen(e.address, sizeof e.address);
        size_t descriptionLength = strnlen(e.description, sizeof e.description);
        Require(addressLength < sizeof e.address && descriptionLength < sizeof e.description);
        std::string_view address(e.address, addressLength);
        std::string_view description(e.description, descriptionLength);
        Require(address.find_first_of(" \t\r\n-") == std::string_view::npos);
        Require(description.empty() || description.front() == '-');
        Require(description.find_first_of(" \t\r\n") == std::string_view::npos);
        if (list.EncodingAt(i) == TextEncoding::Utf8) Require(IsValidUtf8(description));
        Require(IsValidUtf8(DisplayText(description, list.EncodingAt(i))));
        auto match = FindDescription(list, address);
        Require(match.has_value());
    }
}

bool SameEntry(const HostList& a, const HostList& b, size_t i) {
    return std::string_view(a.At(i).address) == b.At(i).address &&
           std::string_view(a.At(i).description) == b.At(i).description &&
           a.EncodingAt(i) == b.EncodingAt(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t maxEntries = data[0] % 32;
    const size_t maxBytes = data[1] * 16;
    std::string_view content(reinterpret_cast<const char*>(data + 2), size - 2);

    // The byte limit: a prefix that ends at a line end, as long as it may be.
    std::string_view kept = WholeLinesWithin(content, maxBytes);
    Require(content.substr(0, kept.size()) == kept);
    if (content.size() <= maxBytes) {
        Require(kept.size() == content.size());
    } else {
        Require(kept.size() <= maxBytes);
        Require(kept.empty() || kept.back() == '\n');
        Require(content.substr(kept.size(), maxBytes - kept.size()).find('\n') ==
                std::string_view::npos);
        if (IsValidUtf8(content)) Require(IsValidUtf8(kept));
    }

    HostList all;
    Require(ReadHostLines(content, all, std::numeric_limits<size_t>::max()));
    CheckEntries(all);

    // The entry limit: the first entries of an unlimited read, and a false answer exactly when
    // host lines were left out.
    HostList whole;
    Require(ReadHostLines(kept, whole, std::numeric_limits<size_t>::max()));
    HostList limited;
    bool complete = ReadHostLines(kept, limited, maxEntries);
    Require(complete == (whole.Count() <= maxEntries));
    Require(limited.Count() == std::min(whole.Count(), maxEntries));
    for (size_t i = 0; i < limited.Count(); ++i) Require(SameEntry(limited, whole, i));
    return 0;
}
