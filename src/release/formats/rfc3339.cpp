/*
 * Parses, writes and converts date-times. The parser walks the text once from left to right with
 * one position that read_digits and expect move forward, checks each field soon after reading it,
 * and keeps the offset as a field instead of shifting the time to UTC. format_rfc3339 turns such
 * fields back into text, and unix_seconds applies the offset to get a comparable count.
 */
#include "release/formats/rfc3339.h"

#include <cstdio>

namespace brambledock::release {
namespace {

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table; the parser checks it before calling.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Reads exactly `digits` decimal digits at `position`.
bool read_digits(std::string_view text, std::size_t& position, std::size_t digits, int& value) {
    if (position + digits > text.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // Moves only after all digits were accepted, so a malformed field is reported where its digits
    // start, while a range error is reported after them: the month in "2024-13-01" fails at
    // position 7.
    position += digits;
    return true;
}

bool expect(std::string_view text, std::size_t& position, char wanted) {
    if (position >= text.size() || text[position] != wanted)
        return false;
    ++position;
    return true;
}

// Howard Hinnant's days-from-civil.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    year -= month <= 2;
    // Rounds down for negative years too: January of year 0 becomes year -1, and (-1 - 399) / 400
    // gives era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = year - era * 400;
    // The division gives the days before the month, with March as 0: April is (153 + 2) / 5 = 31,
    // May (306 + 2) / 5 = 61.
    const auto day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const auto day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 1970-01-01 is day 135080 of era 4, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

} // namespace

Result<DateTime> DateTime::parse_rfc3339(std::string_view text) {
    DateTime result;
    std::size_t position = 0;
    auto fail = [&](const std::string& what) -> Result<DateTime> {
        return Error{what + " at position " + std::to_string(position) + " (expected an RFC 3339 date-time)"};
    };

    if (!read_digits(text, position, 4, result.year))
        return fail("invalid year");
    if (!expect(text, position, '-') || !read_digits(text, position, 2, result.month))
        return fail("invalid month");
    if (result.month < 1 || result.month > 12)
        return fail("month out of range");
    if (!expect(text, position, '-') || !read_digits(text, position, 2, result.day))
        return fail("invalid day");
    if (result.day < 1 || result.day > days_in_month(result.year, result.month))
        return fail("day out of range");
    if (position >= text.size() || (text[position] != 'T' && text[position] != 't'))
        return fail("missing time (a date alone is not a date-time)");
    ++position;
    if (!read_digits(text, position, 2, result.hour) || result.hour > 23)
        return fail("invalid hour");
    if (!expect(text, position, ':') || !read_digits(text, position, 2, result.minute) || result.minute > 59)
        return fail("invalid minute");
    // 60 is a leap second.
    if (!expect(text, position, ':') || !read_digits(text, position, 2, result.second) || result.second > 60)
        return fail("invalid second");
    if (position < text.size() && text[position] == '.') {
        ++position;
        const auto start = position;
        // The first digit is worth 100,000,000 ns, so ".5" gives 500,000,000. A tenth digit is cut
        // off, not rounded.
        std::uint32_t scale = 100'000'000;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            result.nanosecond += static_cast<std::uint32_t>(text[position] - '0') * scale;
            scale /= 10; // digits past nanoseconds add nothing
            ++position;
        }
        if (position == start)
            return fail("missing digits after the decimal point");
    }
    if (position >= text.size())
        return fail("missing time zone offset");
    if (text[position] == 'Z' || text[position] == 'z') {
        ++position;
    } else if (text[position] == '+' || text[position] == '-') {
        const int sign = text[position] == '-' ? -1 : 1;
        ++position;
        int hours = 0;
        int minutes = 0;
        if (!read_digits(text, position, 2, hours) || hours > 23 || !expect(text, position, ':') ||
            !read_digits(text, position, 2, minutes) || minutes > 59)
            return fail("invalid time zone offset");
        // "-04:30" gives -270. "-00:00" gives 0 and is therefore written back as "Z".
        result.offset_minutes = sign * (hours * 60 + minutes);
    } else {
        return fail("invalid time zone offset");
    }
    if (position != text.size())
        return fail("unexpected trailing characters");
    return result;
}

Result<std::string> format_rfc3339(const DateTime& value) {
    // These are the limits the parser can read back: four-digit years and offsets up to 23:59.
    if (value.year < 0 || value.year > 9999 || value.offset_minutes <= -24 * 60 ||
        value.offset_minutes >= 24 * 60)
        return Error{"Failed to format date"};
    char buffer[64];
    // The buffer holds the longest text each format can give, so the counts need no check.
    static_cast<void>(std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", value.year,
                                    value.month, value.day, value.hour, value.minute, value.second));
    std::string text = buffer;
    if (value.nanosecond != 0) {
        static_cast<void>(
            std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(value.nanosecond)));
        std::string fraction = buffer;
        // The nine padded digits keep the place value: 5,000,000 ns becomes ".005000000", then
        // ".005". The loop stops at a nonzero digit, which the test above guarantees.
        while (fraction.back() == '0')
            fraction.pop_back();
        text += fraction;
    }
    if (value.offset_minutes == 0) {
        text += 'Z';
    } else {
        // Split without the sign, since -270 / 60 and -270 % 60 are both negative and would print
        // extra minus signs.
        const int magnitude = value.offset_minutes < 0 ? -value.offset_minutes : value.offset_minutes;
        static_cast<void>(std::snprintf(buffer, sizeof buffer, "%c%02d:%02d",
                                        value.offset_minutes < 0 ? '-' : '+', magnitude / 60,
                                        magnitude % 60));
        text += buffer;
    }
    return text;
}

// The offset is subtracted, so 12:00 at +02:00 counts as 10:00 UTC. Nanoseconds are left out, and
// second 60 gives the same count as second 0 of the next minute.
std::int64_t unix_seconds(const DateTime& value) {
    return days_from_civil(value.year, value.month, value.day) * 86400 + std::int64_t{value.hour} * 3600 +
           std::int64_t{value.minute} * 60 + value.second - std::int64_t{value.offset_minutes} * 60;
}

} // namespace brambledock::release
