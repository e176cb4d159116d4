/*
 * Parses the report command's arguments into a span, a record path and an output path, then calls
 * WriteReport. It turns the resulting status into a message on out or err and an exit code.
 * Options take their value either as "--name=value" or as the next argument. The first bad option
 * or value stops parsing with the usage text and kExitUsage. Help is honored only after every
 * argument has parsed cleanly.
 */
#include "report_command.h"

#include <ctime>
#include <optional>

#include "report_builder.h"
#include "report_text.h"
#include "time_span.h"

namespace report {
namespace {

// This 24-hour span in milliseconds is used when neither --from nor --last is given.
constexpr int64_t kDefaultSpanMs = 24 * 3'600'000LL;

struct Options {
    std::optional<int64_t> lastMs, fromMs, toMs;
    std::string record, output;
    bool help = false;
    bool noTrace = false;
};

int Usage(std::ostream& err, const std::string& problem) {
    if (!problem.empty()) err << problem << '\n';
    err << TextOf(Text::kUsage);
    return kExitUsage;
}

// The name carries the local date, hour and minute of now, so reports started in different minutes
// get different default names.
std::string DefaultOutput(int64_t nowMs) {
    const time_t seconds = static_cast<time_t>(nowMs / 1000);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char name[64];
    std::strftime(name, sizeof name, "vorelin-speedtest-report-%Y%m%d-%H%M.html", &tm);
    return name;
}

}  // namespace

int RunReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        // Only long options can carry "=value". Something like "-o=x" is looked up whole and
        // rejected as an unknown option.
        if (name.rfind("--", 0) == 0) {
            if (const size_t eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                hasValue = true;
            }
        }
        // Flags take no value, so "--help=x" or "--no-trace=x" is a usage error.
        if (name == "--help" || name == "-h") {
            if (hasValue) return Usage(err, Fill(Text::kBadValue, name, value));
            o.help = true;
            continue;
        }
        if (name == "--no-trace") {
            if (hasValue) return Usage(err, Fill(Text::kBadValue, name, value));
            o.noTrace = true;
            continue;
        }
        if (name != "--last" && name != "--from" && name != "--to" && name != "--record" &&
            name != "-o" && name != "--output") {
            return Usage(err, Fill(Text::kBadOption, args[i]));
        }
        // A value-taking option that ends the argument list is reported as a bad value with an
        // empty text.
        if (!hasValue) {
            if (i + 1 >= args.size()) return Usage(err, Fill(Text::kBadValue, name, ""));
            value = args[++i];
        }
        if (name == "--last") {
            o.lastMs = ParseDuration(value);
            if (!o.lastMs) return Usage(err, Fill(Text::kBadValue, name, value));
        } else if (name == "--from" || name == "--to") {
            const auto t = ParseLocalTime(value);
            if (!t) return Usage(err, Fill(Text::kBadValue, name, value));
            (name == "--from" ? o.fromMs : o.toMs) = t;
        } else if (value.empty()) {
            return Usage(err, Fill(Text::kBadValue, name, value));
        } else if (name == "--record") {
            o.record = value;
        } else {
            o.output = value;
        }
    }
    // Help overrides every other option given with it, prints to out and exits with the written
    // status.
    if (o.help) {
        out << TextOf(Text::kUsage);
        return kExitWritten;
    }
    const int64_t now = NowMs();
    // --last cannot be combined with --from. With --to it counts back from --to: a --last of
    // 7200000 ms and a --to of T give the span [T − 7200000, T).
    if (o.lastMs && o.fromMs) return Usage(err, TextOf(Text::kBadSpan));
    const int64_t to = o.toMs.value_or(now);
    const int64_t from = o.fromMs.value_or(to - o.lastMs.value_or(kDefaultSpanMs));
    // An empty or reversed span, such as --from equal to --to, is a usage error.
    if (from >= to) return Usage(err, TextOf(Text::kBadSpan));
    if (o.record.empty()) o.record = DefaultRecordPath();
    // If there is no --record and no usable environment, the empty path is reported as a bad
    // --record value.
    if (o.record.empty()) return Usage(err, Fill(Text::kBadValue, "--record", ""));

    ReportRequest request;
    request.recordPath = o.record;
    request.fromMs = from;
    request.toMs = to;
    request.traceRoutes = !o.noTrace;
    // The default name uses the current time, not the end of the span.
    request.htmlPath = o.output.empty() ? DefaultOutput(now) : o.output;
    const ReportOutcome outcome = WriteReport(request);
    // Only the written message goes to out. No-results and failure messages go to err, each with
    // its own exit code.
    switch (outcome.status) {
        case ReportStatus::kWritten:
            out << outcome.message << '\n';
            return kExitWritten;
        case ReportStatus::kNoResults:
            err << outcome.message << '\n';
            return kExitNoResults;
        case ReportStatus::kFailed:
            err << outcome.message << '\n';
            return kExitFailed;
    }
    // This is reached only if the status holds a value outside the enum.
    return kExitFailed;
}

}  // namespace report
