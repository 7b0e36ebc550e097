// An installed update ends the program through update::HostExit; the program's is this one.
#pragma once

#include "app/lifecycle.h"
#include "update/install/host_exit.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brambledock::app {

// The program's ending as the installation needs it, over Lifecycle: the same
// clean-up and program start that plugin:process|restart uses.
class LifecycleExit final : public update::HostExit {
public:
    using ExitProcess = std::function<void(int code)>;

    // `exit_process` ends the process at once (tests pass one that throws instead).
    explicit LifecycleExit(Lifecycle& lifecycle,
                           ExitProcess exit_process = Lifecycle::platform_system().exit_process)
        : m_lifecycle(lifecycle), m_exit_process(std::move(exit_process)) {}

    Error<std::string> start_and_exit(const std::filesystem::path& program,
                                      const std::vector<std::string>& args) override {
        return m_lifecycle.start_and_exit(program, args);
    }

    void exit_after_cleanup() override {
        m_lifecycle.run_cleanup();
        m_exit_process(0);
    }

    Error<std::string> start_with_and_exit(const std::function<Result<Ok>()>& start) override {
        m_lifecycle.run_cleanup();
        if (auto started = start(); !started)
            return Error{started.error()};
        m_exit_process(0);
        return Error{std::string("the process did not end")};
    }

private:
    Lifecycle& m_lifecycle;
    ExitProcess m_exit_process;
};

} // namespace brambledock::app
