// The command line as the program was started, kept so that a restart can pass it on.
// The program itself gives the arguments no meaning (test builds read "--automation").
#pragma once

#include <string>
#include <vector>

namespace brambledock::app {

// Called once at start, before any other thread exists.
void record_program_arguments(int argc, const char* const* argv);

// The arguments after the program's own path, unchanged.
const std::vector<std::string>& program_arguments();

} // namespace brambledock::app
