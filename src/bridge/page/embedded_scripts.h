// The page scripts, embedded at build time from bridge.js and link_opener.js beside this
// header (see embed_scripts.cmake).
#pragma once

#include <string_view>

namespace brambledock::bridge::embedded {

extern const std::string_view bridge_script;
extern const std::string_view link_opener_script;

} // namespace brambledock::bridge::embedded
