// UTF-8 (our strings) to UTF-16 (the Windows API) and back, and the system's text for an
// error code. Windows build only; included by the platform layer's *_windows.cpp files.
#pragma once

#include <string>
#include <string_view>

namespace brambledock::platform {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
// The system's message for a Win32 error code (GetLastError()), without the trailing line
// break, or "error <code>" when the system has none.
std::string system_message(unsigned long code);
// The system's message for the calling thread's last error.
std::string last_error_message();

} // namespace brambledock::platform
