// Texts for the result codes of the Windows shell's program start (ShellExecuteW), used when
// an installer could not be started.
#pragma once

#include <cstdint>
#include <string>

namespace brambledock::update {

// Results above 32 mean success and have no text.
std::string shell_execute_failure_text(std::int64_t result);

} // namespace brambledock::update
