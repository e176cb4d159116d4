#include "icmp_error_text.h"

#include "number_text.h"
#include "texts/string_table.h"

namespace {

constexpr int kAnyCode = -1;

struct IcmpErrorEntry {
    uint8_t type;
    int code;  // kAnyCode: every code not listed before it
    int text;  // string number
};

// ICMP errors that the echo service reports about a probe (destination unreachable, time
// exceeded, parameter problem), the common codes first.
constexpr IcmpErrorEntry kIcmpErrors[] = {
    {3, 0, IDS_ICMP_NET_UNREACHABLE},
    {3, 1, IDS_ICMP_HOST_UNREACHABLE},
    {3, 2, IDS_ICMP_PROTOCOL_UNREACHABLE},
    {3, 3, IDS_ICMP_PORT_UNREACHABLE},
    {3, 4, IDS_ICMP_FRAGMENTATION_NEEDED},
    {3, 5, IDS_ICMP_SOURCE_ROUTE_FAILED},
    {3, 6, IDS_ICMP_NET_UNKNOWN},
    {3, 7, IDS_ICMP_HOST_UNKNOWN},
    {3, 9, IDS_ICMP_NET_PROHIBITED},
    {3, 10, IDS_ICMP_HOST_PROHIBITED},
    {3, 11, IDS_ICMP_NET_TOS_UNREACHABLE},
    {3, 12, IDS_ICMP_HOST_TOS_UNREACHABLE},
    {3, 13, IDS_ICMP_COMMUNICATION_PROHIBITED},
    {3, kAnyCode, IDS_ICMP_UNREACHABLE},
    {11, 0, IDS_ICMP_TTL_EXPIRED},
    {11, 1, IDS_ICMP_REASSEMBLY_TIMEOUT},
    {11, kAnyCode, IDS_ICMP_TIME_EXCEEDED},
    {12, kAnyCode, IDS_ICMP_PARAMETER_PROBLEM},
};

}  // namespace

std::string IcmpErrorWords(uint8_t type, uint8_t code) {
    for (const auto& e : kIcmpErrors) {
        if (e.type == type && (e.code == kAnyCode || e.code == code)) return StringText(e.text);
    }
    return FillText(StringText(IDS_ICMP_OTHER), IntegerText(type), IntegerText(code));
}
