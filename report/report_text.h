#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "texts/report_string_ids.h"

// Every text the report module shows (the HTML report, its CSV header, the command's
// messages), from the string table by report::Text.
namespace report {

// The text of `id`, UTF-8.
const char* TextOf(Text id);

// `TextOf(id)` with %1, %2, %3 replaced in one pass (a value holding "%2" stays as it is).
std::string Fill(Text id, std::string_view a = {}, std::string_view b = {},
                 std::string_view c = {});

// The window's title of a list: "server", "telecom", "netcom"; the text itself for others.
std::string ListHeading(std::string_view list);
// Short name of a list, for table cells and the CSV.
std::string ListName(std::string_view list);
// The radio button's text for a run's user type.
std::string UserTypeName(int userType);
// What a router said in the record's "<node> <type> <code>" form, in the window's words
// (IDS_ROUTER_REPORT: the node and what its ICMP error says); the text itself when it is not
// of that form.
std::string RouterReportText(std::string_view router);

}  // namespace report
