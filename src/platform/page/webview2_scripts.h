// The web view's own page scripts, embedded at build time from the .js files beside this
// header (see cmake/EmbedScripts.cmake).
#pragma once

#include <string_view>

namespace brambledock::platform::webview2::embedded {

extern const std::string_view page_guard_script;
extern const std::string_view message_channel_script;

} // namespace brambledock::platform::webview2::embedded
