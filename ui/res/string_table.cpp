#include "res/string_table.h"

#include "measure/icmp_error_text.h"
#include "measure/number_text.h"
#include "platform/ipv4_address.h"
#include "res/resource.h"
#include "texts/string_table.h"

namespace {

// The words of each start failure: why (%1 the helper's path, %2 the system's or the helper's
// words), and what to do (%1 the helper's path, %2 where an installed helper belongs).
struct StartFailureWords {
    platform::EchoStartFailure failure;
    int cause;
    int remedy;
};

constexpr StartFailureWords kStartFailures[] = {
    {platform::EchoStartFailure::kSystem, IDS_ECHO_CAUSE_SYSTEM, IDS_ECHO_REMEDY_SYSTEM},
    {platform::EchoStartFailure::kNotFound, IDS_ECHO_CAUSE_NOT_FOUND, IDS_ECHO_REMEDY_NOT_FOUND},
    {platform::EchoStartFailure::kCannotRun, IDS_ECHO_CAUSE_CANNOT_RUN, IDS_ECHO_REMEDY_CANNOT_RUN},
    {platform::EchoStartFailure::kSilent, IDS_ECHO_CAUSE_SILENT, IDS_ECHO_REMEDY_PERMISSION},
    {platform::EchoStartFailure::kGarbled, IDS_ECHO_CAUSE_GARBLED, IDS_ECHO_REMEDY_PERMISSION},
    {platform::EchoStartFailure::kOtherVersion, IDS_ECHO_CAUSE_OTHER_VERSION,
     IDS_ECHO_REMEDY_OTHER_VERSION},
    {platform::EchoStartFailure::kPermission, IDS_ECHO_CAUSE_PERMISSION,
     IDS_ECHO_REMEDY_PERMISSION},
    {platform::EchoStartFailure::kUnsupported, IDS_ECHO_CAUSE_UNSUPPORTED,
     IDS_ECHO_REMEDY_UNSUPPORTED},
    {platform::EchoStartFailure::kError, IDS_ECHO_CAUSE_ERROR, IDS_ECHO_REMEDY_PERMISSION},
    // It had its socket and said so: a right is not what is missing; a broken or foreign copy
    // of it (or a system that kills it) is more likely.
    {platform::EchoStartFailure::kKeepsEnding, IDS_ECHO_CAUSE_KEEPS_ENDING,
     IDS_ECHO_REMEDY_CANNOT_RUN},
};

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// String `id` with %1 and %2 replaced in one pass.
QString Fill(int id, const std::string& first, const std::string& second) {
    return U(FillText(StringText(id), first, second));
}

}  // namespace

QString LoadResourceString(int id) { return QString::fromUtf8(StringText(id)); }

QString IcmpErrorText(uint8_t type, uint8_t code) {
    return QString::fromStdString(IcmpErrorWords(type, code));
}

QString RouterReportText(const RouterReport& report) {
    if (!report) return {};
    return Fill(IDS_ROUTER_REPORT, platform::Ipv4Address::FromNetworkOrder(report.node).ToString(),
                IcmpErrorWords(report.type, report.code));
}

QString EchoServiceFailureText(const platform::EchoServiceStatus& status) {
    QString text = LoadResourceString(IDP_SOCKETS_INIT_FAILED);
    for (const auto& words : kStartFailures) {
        if (words.failure != status.failure) continue;
        text += QLatin1Char('\n') + Fill(words.cause, status.path, status.detail) +
                QLatin1Char('\n') + Fill(words.remedy, status.path, status.installPath);
        break;
    }
    return text;
}

QString RecordFaultText(const record::Fault& fault) {
    int id = IDS_RECORD_IO;
    switch (fault.kind) {
        case record::FaultKind::kCannotOpen:
            id = IDS_RECORD_CANNOT_OPEN;
            break;
        case record::FaultKind::kReadOnly:
            id = IDS_RECORD_READ_ONLY;
            break;
        case record::FaultKind::kDiskFull:
            id = IDS_RECORD_DISK_FULL;
            break;
        case record::FaultKind::kLocked:
            id = IDS_RECORD_LOCKED;
            break;
        case record::FaultKind::kCorrupt:
            id = IDS_RECORD_CORRUPT;
            break;
        case record::FaultKind::kNewerVersion:
            id = IDS_RECORD_NEWER;
            break;
        case record::FaultKind::kIo:
        case record::FaultKind::kResolved:
            break;
    }
    std::string detail = fault.detail;
    if (fault.kind == record::FaultKind::kCorrupt) {
        // The new name, without the folder the line names already.
        detail = detail.substr(detail.rfind('/') + 1);
    }
    return Fill(id, fault.path, detail);
}
