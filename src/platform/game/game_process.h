// A game the store starts and watches: its own process group (Linux) or process (Windows),
// detached from the store so that it outlives it, but known until it ends.
#pragma once

#include "common/result.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace brambledock::platform {

class GameProcess {
public:
    // Starts `program` in `working_directory`, never through a shell.
    static Result<std::unique_ptr<GameProcess>> start(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args,
                                                      const std::filesystem::path& working_directory);
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;
    // Lets the process run on: forgetting it ends nothing.
    ~GameProcess();

    // Waits up to `timeout` for the process to end; true once it has. From one thread at a
    // time; signals from other threads stay safe meanwhile and after, since the process's id
    // is given back to the system only under the same lock they take.
    bool wait_for_end(std::chrono::milliseconds timeout);
    // Asks the game to end as closing its window would: SIGTERM to its group, WM_CLOSE to its
    // windows.
    void ask_to_end();
    // Ends it at once: SIGKILL to its group, TerminateProcess.
    void end_now();

private:
    struct State;
    explicit GameProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace brambledock::platform
