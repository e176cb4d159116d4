#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Times of the report: durations and local clock times as the user types them, and local
// times as the report shows them. Record times are Unix epoch milliseconds (UTC).
namespace report {

// "30m", "6h", "7d" (also "90s"): milliseconds; nullopt for anything else or zero.
std::optional<int64_t> ParseDuration(std::string_view text);

// "YYYY-MM-DD HH:MM" (or with ":SS", or a "T" for the space) in the local time zone:
// epoch milliseconds; nullopt for a malformed or impossible time.
std::optional<int64_t> ParseLocalTime(std::string_view text);

// "2026-12-13 08:05" (with ":09" seconds when `seconds`), local time.
std::string LocalTimeText(int64_t ms, bool seconds = false);

// The local zone at `ms`: "CST，UTC+08:00".
std::string ZoneText(int64_t ms);

// Now, epoch milliseconds.
int64_t NowMs();

}  // namespace report
