#include "platform/ipv4_address.h"

#include <arpa/inet.h>

namespace platform {

std::optional<Ipv4Address> Ipv4Address::Parse(std::string_view text) {
    // inet_pton reads the strict form, and a text of at most 15 characters fits the buffer
    // with its NUL.
    if (text.empty() || text.size() > 15) return std::nullopt;
    char buffer[16] = {};
    text.copy(buffer, text.size());
    in_addr address{};
    if (inet_pton(AF_INET, buffer, &address) != 1) return std::nullopt;
    return FromNetworkOrder(address.s_addr);
}

std::string Ipv4Address::ToString() const {
    std::string text;
    text.reserve(15);
    for (uint8_t octet : Octets()) {
        if (!text.empty()) text += '.';
        if (octet >= 100) text += static_cast<char>('0' + octet / 100);
        if (octet >= 10) text += static_cast<char>('0' + octet / 10 % 10);
        text += static_cast<char>('0' + octet % 10);
    }
    return text;
}

}  // namespace platform
