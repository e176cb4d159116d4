#pragma once

// Numbers of the report's strings in the string table (texts/string_table.cpp): the HTML report,
// its CSV header, the report command's messages. The report names them by this enum; each
// value is its string number.
namespace report {

enum class Text {
    kTitle = 600,      // the report's heading
    kVersion,          // the program's version
    kSpan,             // the span's label
    kSpanValue,        // %1 from, %2 to, %3 zone
    kUserType,         // the user type's label
    kUserTypeUnknown,  // no run in the span
    kGenerated,        // when the report was written
    kSource,           // where the figures come from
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
    kNone,  // a figure that does not exist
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
    // Why the route could not be traced (kRouteFailed's %1). No paths:
    // a folder's name may name the user.
    kRouteHelperMissing,
    kRouteHelperDenied,
    kRouteNoIcmp,
    kRouteHelperBroken,
    kRouteHelperStopped,
    // The lists' titles and short names, and the user types' names.
    kListHeadingServer,
    kListHeadingTelecom,
    kListHeadingNetcom,
    kListNameServer,
    kListNameTelecom,
    kListNameNetcom,
    kUserTypeTelecom,
    kUserTypeNetcom,
    kUserTypeOther,  // %1 the type's number
};

}  // namespace report
