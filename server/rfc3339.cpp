/*
 * Checks a date-time text by fixed positions and writes one from Unix seconds. The check reads
 * numbers and separators at known offsets through two small helpers that refuse to look past the
 * end, then tests the calendar, and last walks the optional fraction and the zone, which must end
 * the text.
 */
#include "rfc3339.h"

#include <chrono>
#include <cstdio>

namespace brambledock::store {

namespace {

bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) {
        return false;
    }
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

bool is_char(std::string_view text, std::size_t at, std::string_view allowed) {
    return at < text.size() && allowed.find(text[at]) != std::string_view::npos;
}

} // namespace

bool is_rfc3339_date_time(std::string_view text) {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!digits(text, 0, 4, year) || !is_char(text, 4, "-") || !digits(text, 5, 2, month) ||
        !is_char(text, 7, "-") || !digits(text, 8, 2, day) || !is_char(text, 10, "Tt") ||
        !digits(text, 11, 2, hour) || !is_char(text, 13, ":") || !digits(text, 14, 2, minute) ||
        !is_char(text, 16, ":") || !digits(text, 17, 2, second)) {
        return false;
    }
    // Month 13 or 31 April can be built here; ok() is what refuses them.
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    // The fixed part fills offsets 0 to 18.
    std::size_t at = 19;
    if (is_char(text, at, ".")) {
        const auto start = ++at;
        while (is_char(text, at, "0123456789")) {
            ++at;
        }
        // A point needs at least one digit after it.
        if (at == start) {
            return false;
        }
    }
    if (is_char(text, at, "Zz")) {
        return at + 1 == text.size();
    }
    int offset_hour = 0;
    int offset_minute = 0;
    // "+02:00" is six characters, hence at + 6; anything left after it is refused.
    return is_char(text, at, "+-") && digits(text, at + 1, 2, offset_hour) && is_char(text, at + 3, ":") &&
           digits(text, at + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59 &&
           at + 6 == text.size();
}

std::string format_rfc3339_utc(std::int64_t unix_seconds) {
    using namespace std::chrono;
    const sys_seconds instant{seconds(unix_seconds)};
    // floor rounds down, also before 1970: -1 gives 1969-12-31 and leaves 86399 seconds, so
    // 23:59:59. Rounding towards zero would leave a negative time of day.
    const auto day_point = floor<days>(instant);
    const year_month_day date(day_point);
    const hh_mm_ss time(instant - day_point);
    // A four-digit year gives 20 characters and the closing zero.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

} // namespace brambledock::store
