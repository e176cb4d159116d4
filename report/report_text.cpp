/*
 * Looks up the report's texts in the string table by id and fills their %1 to %3 placeholders. It
 * also maps list names, user types and recorded router reports to those texts.
 */
#include "report_text.h"

#include <charconv>

#include "icmp_error_text.h"
#include "texts/string_table.h"

namespace report {
const char* TextOf(Text id) { return StringText(static_cast<int>(id)); }

std::string Fill(Text id, std::string_view a, std::string_view b, std::string_view c) {
    return FillText(TextOf(id), a, b, c);
}

std::string ListHeading(std::string_view list) {
    if (list == "server") return TextOf(Text::kListHeadingServer);
    if (list == "telecom") return TextOf(Text::kListHeadingTelecom);
    if (list == "netcom") return TextOf(Text::kListHeadingNetcom);
    // Any list other than the three known ones keeps its own name as its heading.
    return std::string(list);
}

std::string ListName(std::string_view list) {
    if (list == "server") return TextOf(Text::kListNameServer);
    if (list == "telecom") return TextOf(Text::kListNameTelecom);
    if (list == "netcom") return TextOf(Text::kListNameNetcom);
    return std::string(list);
}

std::string UserTypeName(int userType) {
    if (userType == 0) return TextOf(Text::kUserTypeTelecom);
    if (userType == 1) return TextOf(Text::kUserTypeNetcom);
    // Any other user type shows its number through kUserTypeOther; for example, 2 fills %1 with
    // "2".
    return Fill(Text::kUserTypeOther, std::to_string(userType));
}

std::string RouterReportText(std::string_view router) {
    const size_t first = router.find(' ');
    const size_t second = first == std::string_view::npos ? first : router.find(' ', first + 1);
    // Fewer than two spaces means the text is not of the "<node> <type> <code>" form.
    if (second == std::string_view::npos) return std::string(router);
    int type = 0, code = 0;
    const std::string_view t = router.substr(first + 1, second - first - 1);
    const std::string_view c = router.substr(second + 1);
    if (std::from_chars(t.data(), t.data() + t.size(), type).ptr != t.data() + t.size() ||
        std::from_chars(c.data(), c.data() + c.size(), code).ptr != c.data() + c.size()) {
        return std::string(router);
    }
    // Values outside a byte, such as type 300, are returned as recorded.
    if (type < 0 || type > 255 || code < 0 || code > 255) return std::string(router);
    return FillText(StringText(IDS_ROUTER_REPORT), router.substr(0, first),
                    IcmpErrorWords(static_cast<uint8_t>(type), static_cast<uint8_t>(code)));
}

}  // namespace report
