// A host whose ending is observable: the clean-up is counted, a program to start is really
// started, and ending the process throws instead, so a test can look at what an installation
// left behind.
#pragma once

#include "platform/os/process.h"
#include "update/install/host_exit.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace brambledock::update::testing {

struct ProcessExited {
    int code;
};

class FakeHost final : public HostExit {
public:
    Error<std::string> start_and_exit(const std::filesystem::path& program,
                                      const std::vector<std::string>& args) override {
        ++cleanups;
        started_program = program;
        started_args = args;
        if (auto started = platform::spawn_detached(program, args); !started)
            return Error{started.error()};
        throw ProcessExited{0};
    }

    void exit_after_cleanup() override {
        ++cleanups;
        throw ProcessExited{0};
    }

    Error<std::string> start_with_and_exit(const std::function<Result<Ok>()>& start) override {
        ++cleanups;
        if (auto started = start(); !started)
            return Error{started.error()};
        throw ProcessExited{0};
    }

    std::atomic<int> cleanups = 0;
    std::filesystem::path started_program;
    std::vector<std::string> started_args;
};

// Waits up to `limit` for a file a started program should create.
inline bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::filesystem::exists(path);
}

} // namespace brambledock::update::testing
