// What the host provides so that a successful installation can end the program.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brambledock::update {

// Implemented by the application over its own ending (the same clean-up and program start
// that its restart uses). Called from the thread that runs the install command, once the
// new program is in place.
class HostExit {
public:
    virtual ~HostExit() = default;

    // Runs the host's exit clean-up, starts `program` with `args` as an independent process
    // and ends this one with exit code 0. Returns only when `program` could not be started,
    // with the reason; the clean-up has run by then and the host keeps running.
    virtual Error<std::string> start_and_exit(const std::filesystem::path& program,
                                              const std::vector<std::string>& args) = 0;

    // Runs the host's exit clean-up and ends the process with exit code 0.
    virtual void exit_after_cleanup() = 0;
    // Runs the host's exit clean-up, then `start`; when it succeeds the process ends with exit
    // code 0, otherwise its error comes back and the host keeps running (its clean-up done).
    // Windows starts an update's installer this way, through the shell.
    virtual Error<std::string> start_with_and_exit(const std::function<Result<Ok>()>& start) = 0;
};

} // namespace brambledock::update
