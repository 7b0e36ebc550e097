// Runs one brambledock-store command. main() only forwards to it, so tests can run every
// command in-process with their own streams.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace brambledock::store {

// `arguments` without the program name. Returns the exit code: 0 done, 1 refused or
// failed (message on `err`), 2 wrong usage.
int run_command_line(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                     std::ostream& err);

} // namespace brambledock::store
