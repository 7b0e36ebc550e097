// RFC 3339 date-times ("2024-05-01T10:00:00Z", "2024-05-01T12:00:00.5+02:00"), kept as
// the fields that were written so they can be written back for the same instant.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brambledock::release {

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
    int offset_minutes = 0; // east of UTC; 0 is written "Z"

    static Result<DateTime> parse_rfc3339(std::string_view text);
    bool operator==(const DateTime&) const = default;
};

// The RFC 3339 text: "T" between date and time, fraction without trailing zeros, "Z" for UTC.
Result<std::string> format_rfc3339(const DateTime& date_time);

// Seconds since 1970-01-01T00:00:00Z, for comparing instants written with different offsets.
std::int64_t unix_seconds(const DateTime& date_time);

} // namespace brambledock::release
