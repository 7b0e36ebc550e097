// Request headers given by callers of the update commands.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace brambledock::update {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};

using HttpHeaders = std::vector<HttpHeader>;

inline constexpr std::string_view invalid_header_name_text = "invalid HTTP header name";
inline constexpr std::string_view invalid_header_value_text = "failed to parse header value";

// Names must be HTTP tokens; values may hold any byte but control characters (tab allowed),
// so nothing a caller passes can end a header line early or smuggle another one in.
Result<Ok> validate_headers(const HttpHeaders& headers);

// The headers plus Accept: `accept` unless one of them already is an Accept header.
HttpHeaders with_default_accept(HttpHeaders headers, std::string_view accept);

} // namespace brambledock::update
