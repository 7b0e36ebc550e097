// The program: start-up, the main window, the event loop, and the exit code.
#pragma once

namespace brambledock::app {

// Returns the process's exit code: 0 when the main window was closed, 101 when start-up
// failed (after a line on the error output).
int run(int argc, char** argv);

} // namespace brambledock::app
