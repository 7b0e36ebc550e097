// How the program ends, as the commands ask for it. The application provides both over its
// lifecycle (app/lifecycle.h), which runs the exit clean-up and restarts.
#pragma once

#include <functional>

namespace brambledock::commands {

struct ProgramEnding {
    // plugin:process|restart: end the program and start it again with its arguments.
    std::function<void()> request_restart;
    // plugin:process|exit: end the program with `code`.
    std::function<void(int code)> request_exit;
};

} // namespace brambledock::commands
