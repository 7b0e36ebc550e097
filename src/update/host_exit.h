// What the host provides so that a successful installation can end the program.
#pragma once

namespace brambledock::update {

// Implemented by the application. Called from the worker thread that runs the install
// command, once the new program is in place.
class HostExit {
public:
    virtual ~HostExit() = default;

    // The host's exit clean-up (what it releases is the host's business). Runs at most once
    // per process; after it the host must still be able to go on running should the new
    // program fail to start.
    virtual void run_exit_cleanup() = 0;

    // Ends the process at once with `code`. Never returns.
    [[noreturn]] virtual void exit_process(int code) = 0;
};

} // namespace brambledock::update
