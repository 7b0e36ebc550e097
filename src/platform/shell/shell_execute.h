// Starting a program through the Windows shell, as the installer of an update is started.
#pragma once

#include <cstdint>
#include <string>

namespace brambledock::platform {

// ShellExecuteW with no owner window, the verb "open", no working directory and the show
// command SW_SHOW: `program` started with `parameters` as its command-line text. Answers the
// shell's result: above 32 the program was started, anything else is the reason it was not.
// Windows build only.
std::int64_t shell_execute_open(const std::string& program, const std::string& parameters);

} // namespace brambledock::platform
