// Small readers and writers of HTTP header and URL texts (no I/O).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::store {

inline constexpr std::string_view session_cookie_name = "bd_session";

// `text` without the blanks (spaces and tabs) around it, as header values are read.
std::string_view trim_blanks(std::string_view text);

// Every value of the cookie `name` in a Cookie header ("a=1; b=2").
std::vector<std::string_view> cookie_values(std::string_view cookie_header, std::string_view name);

enum class Transport { Plain, Tls };

// The session cookie: HttpOnly so page scripts never see it, SameSite=None because the
// interface calls from its own origin, Secure whenever the server speaks TLS.
std::string session_cookie(std::string_view value, std::int64_t max_age_seconds, Transport transport);
std::string cleared_session_cookie(Transport transport);

// The decoded value of a query parameter in a request target ("/p?action=login").
std::optional<std::string> query_parameter(std::string_view target, std::string_view name);

// A decimal id from a path, or nothing for anything that is not a positive 63-bit number.
std::optional<std::int64_t> parse_id(std::string_view text);

// What per-address limits count a client by: an IPv4 address as it is, an IPv6 address by
// its /64 network ("2001:db8:1:2::/64"), since one subscriber usually holds a whole /64.
std::string client_key(std::string_view address);

} // namespace brambledock::store
