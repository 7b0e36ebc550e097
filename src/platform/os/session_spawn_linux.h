// Starting a program as the leader of a session (and process group) of its own, with the
// arguments as given and in `working_directory` when one is given: what a detached program and
// a game both need. Linux only.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace brambledock::platform {

Result<pid_t> spawn_session_leader(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& working_directory);

} // namespace brambledock::platform
