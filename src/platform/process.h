// The running program and the programs it starts.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brambledock::platform {

// Path of the running executable, or an error when the system cannot tell.
Result<std::filesystem::path> executable_path();

// Starts `program` with `args` (without the program path itself) as an independent
// process that inherits the environment and outlives this one. Never goes through a shell.
Result<Ok> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

} // namespace brambledock::platform
