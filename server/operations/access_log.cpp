/*
 * Builds log lines as strings and leaves the writing to the caller. access_line and message_line
 * choose between plain text and a JSON object, which takes its time from utc_timestamp and is
 * serialized by dumped. loggable_range and request_id_for screen what a client sent. The only
 * state kept between calls is the id prefix and counter in request_id_for.
 */
#include "server/operations/access_log.h"

#include "server/core/json_body.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sodium.h>

namespace brambledock::store {

namespace {

// A made id fits too: 12 hex digits, a dash and at most 20 counter digits come to 33.
constexpr std::size_t max_offered_id = 64;

bool is_id_character(char c) {
    // Explicit ASCII ranges, so the locale has no say and the bytes of a letter such as é fail.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

std::string dumped(const Json& object) {
    // Paths are not checked for UTF-8; never fail on them.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string process_prefix() {
    unsigned char random[6];
    randombytes_buf(random, sizeof random);
    // Two hex digits a byte and the terminating null: 6 bytes need 13 characters.
    char hex[sizeof random * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    return hex;
}

} // namespace

std::string utc_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    // floor rounds towards the past, so the clock part is never negative: 1 ms before 1970 gives
    // 23:59:59.999 on the day before.
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    const hh_mm_ss clock{milliseconds - day};
    char text[32];
    (void)std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                        static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                        static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                        static_cast<int>(clock.subseconds().count()));
    return text;
}

std::string loggable_range(std::string_view range) {
    if (range.empty())
        return {};
    // find_first_not_of takes a set of characters, not a prefix: this checks length and alphabet,
    // not the syntax of a range.
    const bool plain =
        range.size() <= 64 && range.find_first_not_of("bytes=0123456789-, ") == std::string_view::npos;
    return plain ? std::string(range) : std::string("(unreadable)");
}

std::string access_line(const AccessRecord& record, LogFormat format) {
    if (format == LogFormat::Plain) {
        return std::string(record.method.empty() ? "-" : record.method) + " " +
               std::string(record.path.empty() ? "-" : record.path) + " " + std::to_string(record.status) +
               (record.range.empty() ? "" : " range " + record.range);
    }
    // The duration is written in seconds: 1500 microseconds become 0.0015.
    auto line = Json{
        {"time", utc_timestamp(record.time)},
        {"request_id", record.request_id},
        {"method", record.method},
        {"route", record.route.empty() ? "-" : record.route},
        {"status", record.status},
        {"bytes", record.bytes},
        {"duration", static_cast<double>(record.duration.count()) / 1e6},
        {"client", record.client},
    };
    if (!record.range.empty())
        line["range"] = record.range;
    return dumped(line);
}

std::string message_line(std::string_view message, LogFormat format,
                         std::chrono::system_clock::time_point time) {
    if (format == LogFormat::Plain) {
        return std::string(message);
    }
    return dumped(Json{{"time", utc_timestamp(time)}, {"message", message}});
}

std::string request_id_for(std::string_view offered) {
    // all_of is true for an empty string, hence the separate test for one.
    if (!offered.empty() && offered.size() <= max_offered_id &&
        std::all_of(offered.begin(), offered.end(), is_id_character)) {
        return std::string(offered);
    }
    static const std::string prefix = process_prefix();
    static std::atomic<std::uint64_t> counter{0};
    // Relaxed order is enough: the ids need only differ, and fetch_add gives each caller its own
    // number.
    return prefix + "-" + std::to_string(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

} // namespace brambledock::store
