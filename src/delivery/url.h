// Absolute URLs as downloads read them: the platform's parser, and which hosts are local.
#pragma once

#include "platform/http/url.h"

#include <string_view>

namespace brambledock::delivery {

using platform::parse_absolute_url;
using platform::ParsedUrl;

// 127.0.0.0/8, ::1 and "localhost": addresses that never leave this machine.
bool is_loopback_host(std::string_view host);

} // namespace brambledock::delivery
