// Threads whose stack size and name we choose.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <functional>
#include <string>

namespace brambledock::platform {

// Runs `work` on a new thread with a stack of `stack_bytes` and the given name (at most
// 15 characters survive), and waits for it to end. Fails only when the thread cannot be
// created; what `work` produces travels through its captures.
Result<Ok> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                  std::function<void()> work);

// Names the calling thread as debuggers and `ps -L` show it.
void name_current_thread(const std::string& name);

} // namespace brambledock::platform
