// Absolute http and https URLs, read by the system's URL parser (GLib's on Linux, WinHTTP's on
// Windows, the stacks that later send the requests).
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace brambledock::platform {

struct ParsedUrl {
    std::string text;   // normalised: scheme and host in lower case
    std::string scheme; // lower case
    std::string host;   // without brackets for IPv6 literals
};

// Fails for relative references, for schemes other than http and https, and for a missing host.
Result<ParsedUrl> parse_absolute_url(std::string_view text);

} // namespace brambledock::platform
