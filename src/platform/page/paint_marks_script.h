// The page script behind Shell::report_paint_marks, the same on every platform: each web
// view offers the message handler under this name as window.webkit.messageHandlers[name].
#pragma once

#include <string_view>

namespace brambledock::platform {

inline constexpr const char* paint_marks_handler = "brambledockPaintMark";

namespace embedded {
// page/paint_marks.js, embedded at build time (cmake/EmbedScripts.cmake).
extern const std::string_view paint_marks_script;
} // namespace embedded

} // namespace brambledock::platform
