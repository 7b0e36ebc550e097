// The platform's HTTP client under the names delivery uses, and the checks of the request
// headers that callers of the update commands give.
#pragma once

#include "common/result.h"
#include "platform/http/http_client.h"

#include <string>
#include <string_view>

namespace brambledock::delivery {

using platform::http::default_stall_limit;
using platform::http::Flow;
using platform::http::http_get;
using platform::http::HttpHeader;
using platform::http::HttpHeaders;
using platform::http::HttpRequest;
using platform::http::https_downgrade_text;
using platform::http::reason_phrase;
using platform::http::ResponseHead;
using platform::http::ResponseReceiver;
using platform::http::stall_text;
using platform::http::stopped_text;
using platform::http::TlsChecks;
using platform::http::validate_proxy_url;

inline constexpr std::string_view invalid_header_name_text = "invalid HTTP header name";
inline constexpr std::string_view invalid_header_value_text = "failed to parse header value";

// Names must be HTTP tokens; values may hold any byte but control characters (tab allowed),
// so nothing a caller passes can end a header line early or smuggle another one in.
Result<Ok> validate_headers(const HttpHeaders& headers);

// The headers plus Accept: `accept` unless one of them already is an Accept header.
HttpHeaders with_default_accept(HttpHeaders headers, std::string_view accept);

} // namespace brambledock::delivery
