// RFC 3339 date-times, as a release manifest's pub_date carries them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brambledock::store {

// "2024-05-01T10:00:00Z", "2024-05-01T12:00:00.5+02:00"; calendar-checked (no 31 April,
// 29 February only in leap years). Leap seconds are refused: not every reader takes them.
bool is_rfc3339_date_time(std::string_view text);

// Unix seconds as "YYYY-MM-DDTHH:MM:SSZ".
std::string format_rfc3339_utc(std::int64_t unix_seconds);

} // namespace brambledock::store
