// How the program ends: the exit clean-up, restarting, and "start another executable,
// then exit 0", in one place for the window's close, plugin:process|restart and the
// update's installation.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace brambledock::app {

class Lifecycle {
public:
    // The exit code with which restart asks the main loop to end.
    static constexpr int restart_marker = std::numeric_limits<int>::max();

    // What the lifecycle needs from the system; the defaults are the platform layer's.
    struct System {
        std::function<Result<std::filesystem::path>()> executable_path;
        std::function<Result<Ok>(const std::filesystem::path&, const std::vector<std::string>&)>
            spawn_detached;
        // Ends the process; must not return (tests throw from it).
        std::function<void(int code)> exit_process;
    };
    static System platform_system();

    // `arguments`: the program's command-line arguments without the program path,
    // recorded at start so a restart or an installed update can pass them on.
    explicit Lifecycle(std::vector<std::string> arguments, System system = platform_system());

    [[nodiscard]] const std::vector<std::string>& arguments() const { return m_arguments; }

    // The host's exit clean-up, run once whichever way the program ends. It runs on the
    // thread that ends the program: the main thread when the window closes or on restart,
    // a worker thread when an update's installer starts.
    void add_cleanup(std::function<void()> step);
    void run_cleanup();

    // How to ask the main loop to end with a code; returns false when it cannot be asked
    // (no loop running). Set by the application once its loop exists.
    void set_loop_quitter(std::function<bool(int code)> quit_loop);

    // plugin:process|restart: ask the loop to end with the restart marker, or restart at
    // once when no loop can be asked.
    void request_restart();
    // plugin:process|exit: ask the loop to end with `code`, or end at once.
    void request_exit(int code);

    // Called by the application when its loop has ended with `code`: runs the clean-up and
    // ends the process, starting a new instance first if `code` is the restart marker.
    [[noreturn]] void finish(int code);

    // Runs the clean-up, starts `program` with `args` as an independent process and ends
    // this one with exit code 0. Returns only if the program could not be started, with
    // the error (the clean-up has run by then). The update's installation uses this.
    Error<std::string> start_and_exit(const std::filesystem::path& program,
                                      const std::vector<std::string>& args);

private:
    [[noreturn]] void restart_now();
    [[noreturn]] void end_process(int code);

    std::vector<std::string> m_arguments;
    System m_system;
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_cleanup;
    std::once_flag m_cleanup_once;
    std::function<bool(int)> m_quit_loop;
};

} // namespace brambledock::app
