// Texts of failed start-ups: lines on the error output (the program then ends with
// exit code 101) and the dialog shown when the web view runtime is unusable.
#pragma once

#include <string_view>

namespace brambledock::app {

inline constexpr int exit_code_fatal = 101;

inline constexpr std::string_view thread_creation_failed = "unable to create thread with 8MiB stack";
inline constexpr std::string_view context_creation_failed = "failed to create the generated context: ";
inline constexpr std::string_view setup_failed = "Failed to setup app: ";
inline constexpr std::string_view running_failed = "error while running the application: ";

inline constexpr std::string_view runtime_missing_title = "Error";
inline constexpr std::string_view runtime_missing_before_link =
    "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ";
inline constexpr std::string_view runtime_missing_link =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";
inline constexpr std::string_view runtime_missing_after_link =
    "\n\nYou may have it installed on another user account, but it is not available for this one.";

} // namespace brambledock::app
