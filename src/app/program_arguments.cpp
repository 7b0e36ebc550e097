/*
 * Keeps one process-wide copy of the command line; reading it before recording gives an empty
 * list.
 */
#include "app/program_arguments.h"

namespace brambledock::app {
namespace {
std::vector<std::string>& stored() {
    static std::vector<std::string> arguments;
    return arguments;
}
} // namespace

void record_program_arguments(int argc, const char* const* argv) {
    // Skips argv[0]; with argc 0 the range is empty.
    stored().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

const std::vector<std::string>& program_arguments() {
    return stored();
}

} // namespace brambledock::app
