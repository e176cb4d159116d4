// The start-up check's outcome in one line for logs and test output. The window never shows
// it: it words the failure from its kind, in the string table.
#include "echo/echo_service.h"

namespace platform {
namespace {

const char* KindName(EchoStartFailure failure) {
    switch (failure) {
        case EchoStartFailure::kNone:
            return "none";
        case EchoStartFailure::kSystem:
            return "system";
        case EchoStartFailure::kNotFound:
            return "not-found";
        case EchoStartFailure::kCannotRun:
            return "cannot-run";
        case EchoStartFailure::kSilent:
            return "silent";
        case EchoStartFailure::kGarbled:
            return "garbled";
        case EchoStartFailure::kOtherVersion:
            return "other-version";
        case EchoStartFailure::kPermission:
            return "permission";
        case EchoStartFailure::kUnsupported:
            return "unsupported";
        case EchoStartFailure::kError:
            return "error";
        case EchoStartFailure::kKeepsEnding:
            return "keeps-ending";
    }
    return "unknown";
}

}  // namespace

std::string DescribeStartFailure(const EchoServiceStatus& status) {
    if (status.ok) return "started";
    std::string line = std::string(KindName(status.failure)) + " " + status.path;
    if (!status.detail.empty()) line += ": " + status.detail;
    return line;
}

}  // namespace platform
