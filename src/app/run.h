// The program: start-up, the main window, the event loop, and the exit code.
#pragma once

namespace brambledock::app {

// Once the event loop has run, ends the process itself: with 0 when the main window was
// closed, after starting a new instance on a restart, or with 101 when the window could not
// be set up. Returns only when start-up fails before the loop: 101, after a line on the
// error output.
int run(int argc, char** argv);

} // namespace brambledock::app
