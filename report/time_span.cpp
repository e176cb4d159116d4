/*
 * Converts between epoch milliseconds and the local clock: two parsers turn what the user types
 * into milliseconds, and two formatters render a record time through LocalTm. Parsing is strict:
 * fixed-width digit fields read by Number, then a round trip through mktime that refuses any date
 * it had to normalise.
 */
#include "time_span.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace report {
namespace {

// Examples: 1500 ms gives second 1, and both -1 ms and -1000 ms give second -1; false when
// localtime_r fails.
bool LocalTm(int64_t ms, std::tm& tm) {
    // Floor towards minus infinity so that times before 1970 keep their second.
    const time_t seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    return localtime_r(&seconds, &tm) != nullptr;
}

// Reads exactly `digits` decimal digits at `pos`.
bool Number(std::string_view text, size_t pos, size_t digits, int& value) {
    if (pos + digits > text.size()) return false;
    for (size_t i = pos; i < pos + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    // Cannot fail: every character was checked as a digit, and at most four digits fit an int.
    std::from_chars(text.data() + pos, text.data() + pos + digits, value);
    return true;
}

}  // namespace

std::optional<int64_t> ParseDuration(std::string_view text) {
    // One to seven digits followed by the unit letter.
    if (text.size() < 2 || text.size() > 8) return std::nullopt;
    int64_t unit = 0;
    switch (text.back()) {
        case 's':
            unit = 1000;
            break;
        case 'm':
            unit = 60'000;
            break;
        case 'h':
            unit = 3'600'000;
            break;
        case 'd':
            unit = 86'400'000;
            break;
        default:
            return std::nullopt;
    }
    const std::string_view digits = text.substr(0, text.size() - 1);
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Refuses trailing text such as "1.5h", and a minus sign through n <= 0.
    if (ec != std::errc() || end != digits.data() + digits.size() || n <= 0) return std::nullopt;
    // Longer than ten years is a typing error, not a span of the record.
    if (n > 3650LL * 86'400'000 / unit) return std::nullopt;
    // The cap keeps the product under ten years of milliseconds, so it cannot overflow; 87600h
    // passes, 87601h is refused.
    return n * unit;
}

std::optional<int64_t> ParseLocalTime(std::string_view text) {
    int year, month, day, hour, minute, second = 0;
    // 16 characters without seconds, 19 with; the fixed positions below rely on this length.
    if (text.size() != 16 && text.size() != 19) return std::nullopt;
    if (!Number(text, 0, 4, year) || text[4] != '-' || !Number(text, 5, 2, month) ||
        text[7] != '-' || !Number(text, 8, 2, day) || (text[10] != ' ' && text[10] != 'T') ||
        !Number(text, 11, 2, hour) || text[13] != ':' || !Number(text, 14, 2, minute)) {
        return std::nullopt;
    }
    if (text.size() == 19 && (text[16] != ':' || !Number(text, 17, 2, second))) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies at that time.
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) return std::nullopt;
    // mktime moves 31 November to 1 December; such a date was not what the user meant. An
    // hour skipped by a daylight-saving change moves too, and is refused the same way.
    if (tm.tm_year != year - 1900 || tm.tm_mon != month - 1 || tm.tm_mday != day ||
        tm.tm_hour != hour || tm.tm_min != minute || tm.tm_sec != second) {
        return std::nullopt;
    }
    // mktime works in whole seconds, so the result is a multiple of 1000.
    return static_cast<int64_t>(t) * 1000;
}

std::string LocalTimeText(int64_t ms, bool seconds) {
    std::tm tm{};
    if (!LocalTm(ms, tm)) return "?";
    char text[40];
    std::strftime(text, sizeof text, seconds ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M", &tm);
    return text;
}

std::string ZoneText(int64_t ms) {
    std::tm tm{};
    if (!LocalTm(ms, tm)) return "UTC";
    // Seconds east of UTC: 28800 gives 480 minutes, "+08:00"; -12600 gives 210 minutes, "-03:30".
    const long offset = tm.tm_gmtoff;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s，UTC%c%02ld:%02ld", tm.tm_zone ? tm.tm_zone : "",
                  offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

int64_t NowMs() {
    // Wall-clock time, so it follows any change to the system clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace report
