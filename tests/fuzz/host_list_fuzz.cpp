// Host-list files come from users' editors: any bytes must load into well-formed entries.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_check.h"
#include "host_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view content(reinterpret_cast<const char*>(data), size);
    HostList list;
    ReadHostLines(content, list);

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
    return 0;
}
