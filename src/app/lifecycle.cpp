/*
 * Ends the process in a fixed order: clean-up first, then a new program if one is wanted, then the
 * exit. A request goes to the main loop if one can be asked, and the loop's owner then passes the
 * code to finish(); otherwise the request calls finish() itself. A restart travels the same way as
 * a reserved exit code. The mutex guards only the clean-up list and the loop quitter, and is not
 * held while either is called.
 */
#include "app/lifecycle.h"

#include "platform/os/process.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace brambledock::app {

Lifecycle::System Lifecycle::platform_system() {
    return System{
        .executable_path = [] { return platform::executable_path(); },
        .spawn_detached =
            [](const std::filesystem::path& program, const std::vector<std::string>& args) {
                return platform::spawn_detached(program, args);
            },
        .exit_process =
            [](int code) {
                // _Exit, not exit: worker threads may still be inside a download, and static
                // destructors running under them would crash an otherwise clean ending.
                std::cout.flush();
                // _Exit need not flush open streams, so pending output is written before it.
                std::cerr.flush();
                (void)std::fflush(nullptr);
                std::_Exit(code);
            },
    };
}

Lifecycle::Lifecycle(std::vector<std::string> arguments, System system)
    : m_arguments(std::move(arguments)), m_system(std::move(system)) {
}

void Lifecycle::add_cleanup(std::function<void()> step) {
    std::lock_guard lock(m_mutex);
    m_cleanup.push_back(std::move(step));
}

void Lifecycle::run_cleanup() {
    // A second thread arriving here waits until the steps are done, so it cannot end the process
    // halfway through them. For the same reason a step must not call run_cleanup() or finish().
    std::call_once(m_cleanup_once, [this] {
        std::vector<std::function<void()>> steps;
        {
            std::lock_guard lock(m_mutex);
            // Taking the list out lets steps run without the lock, in the order they were added. A
            // step added after this point is not run.
            steps.swap(m_cleanup);
        }
        for (auto& step : steps)
            step();
    });
}

void Lifecycle::set_loop_quitter(std::function<bool(int code)> quit_loop) {
    std::lock_guard lock(m_mutex);
    m_quit_loop = std::move(quit_loop);
}

void Lifecycle::request_restart() {
    request_exit(restart_marker);
}

void Lifecycle::request_exit(int code) {
    std::function<bool(int)> quit_loop;
    {
        std::lock_guard lock(m_mutex);
        quit_loop = m_quit_loop;
    }
    // Called on a copy, outside the lock, so the quitter may use this object again.
    if (quit_loop && quit_loop(code))
        return;
    finish(code);
}

void Lifecycle::finish(int code) {
    run_cleanup();
    if (code == restart_marker)
        restart_now();
    end_process(code);
}

// The clean-up has run (finish() runs it first).
void Lifecycle::restart_now() {
    const auto executable = m_system.executable_path();
    if (!executable) {
        std::cerr << "restart: " << executable.error() << "; ending without a new instance" << std::endl;
        // The exit code is 0 even when no new instance could be started; the error output alone
        // tells the difference.
        end_process(0);
    }
    if (const auto started = m_system.spawn_detached(*executable, m_arguments); !started)
        std::cerr << "restart: " << started.error() << std::endl;
    end_process(0);
}

Error<std::string> Lifecycle::start_and_exit(const std::filesystem::path& program,
                                             const std::vector<std::string>& args) {
    run_cleanup();
    auto started = m_system.spawn_detached(program, args);
    if (started)
        end_process(0);
    return Error{started.error()};
}

void Lifecycle::end_process(int code) {
    m_system.exit_process(code);
    std::abort(); // exit_process must not return
}

} // namespace brambledock::app
