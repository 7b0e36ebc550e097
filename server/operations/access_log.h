// The server's log lines: one per answered request (the access log) and the server's own
// messages, as plain text (the default) or one JSON object a line. Only what is listed here
// is ever written: no query, header, cookie or body, so no password or token reaches a log.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace brambledock::store {

enum class LogFormat { Plain, JsonLines };

struct AccessRecord {
    std::chrono::system_clock::time_point time{};
    std::string_view request_id{};
    std::string_view method{};
    std::string_view path{};  // plain lines show the path ...
    std::string_view route{}; // ... JSON lines the route ("/api/games.php/{id}"), no ids or user data
    int status = 0;
    std::uint64_t bytes = 0;
    std::chrono::microseconds duration{0};
    std::string_view client{}; // the client's address
    std::string range{};       // a Range header as loggable_range gives it; empty when none
};

// A Range header as the log shows it: as sent when it holds only range characters (so a
// resumed download shows in the log and no client can forge a line), else "(unreadable)".
std::string loggable_range(std::string_view range);

// Without the newline. Plain: "METHOD PATH STATUS", as before there was a JSON form, and
// " range bytes=N-" for a ranged request.
std::string access_line(const AccessRecord& record, LogFormat format);
// A message of the server's (a sign-in's outcome, a failure): as it is, or {"time", "message"}.
std::string message_line(std::string_view message, LogFormat format,
                         std::chrono::system_clock::time_point time = std::chrono::system_clock::now());

// "2026-12-18T21:56:01.123Z"
std::string utc_timestamp(std::chrono::system_clock::time_point time);

// The id of a request: the proxy's X-Request-Id when it is a short run of letters, digits,
// '-', '_' and '.', else a new one unique to this process ("<random>-<counter>").
std::string request_id_for(std::string_view offered);

} // namespace brambledock::store
