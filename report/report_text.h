#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Every text the report module shows (the HTML report, its CSV header, the command's
// messages), in Simplified Chinese. The module has no Qt, so it keeps its own table.
namespace report {

enum class Text {
    kTitle,            // the report's heading
    kVersion,          // "程序版本"
    kSpan,             // "时间范围"
    kSpanValue,        // %1 from, %2 to, %3 zone
    kUserType,         // "用户类型"
    kUserTypeUnknown,  // no run in the span
    kGenerated,        // "生成时间"
    kSource,           // "数据来源"
    kSourceSamples,    // every probe result
    kSourceMinutes,    // %1: local time before which minute summaries stand in
    kColumnHost,
    kColumnDescription,
    kColumnAddress,
    kColumnProbes,
    kColumnAnswers,
    kColumnLoss,
    kColumnRttMin,
    kColumnRttAvg,
    kColumnRttMax,
    kColumnJitter,
    kColumnOutage,
    kOutageValue,  // %1 count, %2 from, %3 to
    kOutageNone,
    kNone,  // a figure that does not exist ("无")
    kPlotsHeading,
    kPlotLegendRtt,
    kPlotLegendLoss,
    kPlotCaption,  // %1 host, %2 description
    kRoutersHeading,
    kRoutersNone,
    kColumnList,
    kColumnRouter,
    kColumnReport,
    kColumnCount,
    kColumnFirst,
    kColumnLast,
    kAlertsHeading,
    kAlertsNone,
    kColumnTime,
    kColumnKind,
    kColumnDetail,
    kAlertBad,
    kAlertRecovered,
    kFootnote,
    kCsvHeader,
    // The command's and the window's messages.
    kNoResults,         // %1 from, %2 to
    kNoRecord,          // %1 the record's path
    kRecordUnreadable,  // %1 path, %2 SQLite's words
    kWriteSymlink,      // %1 path
    kWriteNotRegular,   // %1 path
    kWriteCannotCreate,
    kWriteCannotWrite,
    kWriteCannotReplace,
    kWriteFailed,  // %1 path, %2 cause
    kWritten,      // %1 html, %2 csv
    kUsage,
    kBadOption,  // %1 option
    kBadValue,   // %1 option, %2 value
    kBadSpan,
    // The route to each server node.
    kRoutesHeading,
    kRouteCaption,     // %1 host, %2 description
    kRouteRecorded,    // %1 local time of the route window's snapshot
    kRouteTraced,      // %1 local time of the trace
    kRouteNone,        // nothing recorded near the span's end, not traced
    kRouteFailed,      // %1 the cause
    kRouteLossBegins,  // %1 hop
    kRouteNoLoss,
    kRouteNotReached,
    kColumnHop,
    kColumnSent,
    kColumnRttBest,
    kColumnRttWorst,
    kColumnRemark,
    kRouteHopLossBegins,
    kRouteHopNotBlamed,
    kRouteHopSilent,
    kRouteNote,
    // Why the route could not be traced (after kRouteFailed's "无法跟踪路由："). No paths:
    // a folder's name may name the user.
    kRouteHelperMissing,
    kRouteHelperDenied,
    kRouteNoIcmp,
    kRouteHelperBroken,
    kRouteHelperStopped,
};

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
// What a router said in the record's "<node> <type> <code>" form, as "<node> 报告：目标主机不可达";
// the text itself when it is not of that form.
std::string RouterReportText(std::string_view router);

}  // namespace report
