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
// It starts in `working_directory` when one is given, else in ours.
Result<Ok> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& working_directory = {});

struct ProcessOutcome {
    int exit_code = 0;  // 128 + the signal's number when the program was killed
    std::string output; // its standard output and error output, interleaved
};

// Runs `command` (program path first) to its end without a shell, its input empty, and
// collects everything it writes.
Result<ProcessOutcome> run_to_end(const std::vector<std::string>& command);

// Whether this process runs with root's rights.
bool running_as_root();

// Whether `program` exists and this process may run it.
bool is_executable(const std::filesystem::path& program);

// Hands the memory the allocator keeps free back to the system, once work that needed a lot
// of it for a short while is over: the allocator keeps freed pages otherwise, in every
// thread's arena, for the process's whole life.
void return_free_memory();

} // namespace brambledock::platform
