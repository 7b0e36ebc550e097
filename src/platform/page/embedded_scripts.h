// The web view's own page scripts, embedded at build time from the .js files beside this
// header (see src/bridge/page/embed_scripts.cmake).
#pragma once

#include <string_view>

namespace brambledock::platform::embedded {

extern const std::string_view page_guard_script;
extern const std::string_view message_channel_script;

} // namespace brambledock::platform::embedded
