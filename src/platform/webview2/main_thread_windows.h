// Work handed to the main thread (Shell::post_to_main and run_on_main): a message-only window
// of the main thread runs it from the window's message loop.
#pragma once

#include "common/result.h"

namespace brambledock::platform {

// Makes the calling thread the main thread and creates its message-only window.
Result<Ok> start_main_thread_dispatch();

} // namespace brambledock::platform
