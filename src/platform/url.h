// Absolute URLs, parsed by libcurl's URL parser (the same parser that later sends the request).
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace brambledock::update {

struct ParsedUrl {
    std::string text;   // normalised: scheme and host in lower case
    std::string scheme; // lower case
    std::string host;   // without brackets for IPv6 literals
};

// Fails for relative references and for schemes libcurl does not speak.
Result<ParsedUrl> parse_absolute_url(std::string_view text);

// 127.0.0.0/8, ::1 and "localhost": addresses that never leave this machine.
bool is_loopback_host(std::string_view host);

} // namespace brambledock::update
