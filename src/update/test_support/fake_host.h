// A host whose exit is observable: the clean-up is counted and ending the process throws
// instead, so a test can look at what an installation left behind.
#pragma once

#include "update/host_exit.h"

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
    void run_exit_cleanup() override { ++cleanups; }
    [[noreturn]] void exit_process(int code) override { throw ProcessExited{code}; }

    std::atomic<int> cleanups = 0;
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
