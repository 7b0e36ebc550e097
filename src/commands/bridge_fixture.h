// Test helpers: a main loop that runs posted functions when the test says so, and a
// bridge wired to it with the main window's permission set. Tests only.
#pragma once

#include "bridge/bridge.h"
#include "commands/command_table.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace brambledock::test_support {

using bridge::Answer;
using bridge::Bridge;
using bridge::CallBody;
using bridge::CallRequest;
using bridge::Json;
using bridge::main_window_label;
using bridge::MainThreadPoster;
using bridge::PermissionSet;
using bridge::ReplySink;
using bridge::WebViewId;
using commands::main_window_permissions;

class FakeMainLoop {
public:
    MainThreadPoster poster() {
        return [this](std::function<void()> function) {
            {
                std::lock_guard lock(m_mutex);
                m_queue.push_back(std::move(function));
            }
            m_wake.notify_all();
        };
    }

    // Runs everything posted so far (and whatever that posts).
    void drain() {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty())
                    return;
                next = std::move(m_queue.front());
                m_queue.pop_front();
            }
            next();
        }
    }

    // Runs posted functions as they come until `done` holds (worker commands post later).
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            {
                std::unique_lock lock(m_mutex);
                if (!m_wake.wait_until(lock, deadline, [&] { return !m_queue.empty(); }))
                    return false;
            }
            drain();
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
};

inline constexpr std::string_view test_key = "0123456789abcdefghij";
inline constexpr std::string_view test_origin = "bramble://localhost";

// A bridge with one web view in the window "main" whose scripts are recorded, and the
// answers of every call in one log in the order the page would see them.
struct BridgeHarness {
    explicit BridgeHarness(PermissionSet permissions = main_window_permissions())
        : bridge(Bridge::Options{std::string(test_key), std::string(test_origin), std::move(permissions),
                                 loop.poster(), 2, &errors}) {}

    FakeMainLoop loop;
    std::ostringstream errors;
    std::vector<std::string> page_log; // every script run in the page, and "answer ok|error"
    Bridge bridge;
    WebViewId webview = bridge.attach_webview(
        std::string(main_window_label), [this](const std::string& script) { page_log.push_back(script); });

    struct Outcome {
        std::optional<Answer> answer;
        bool left_unanswered = false;
    };

    // Sends a call; the returned outcome fills in when the loop delivers the answer.
    std::shared_ptr<Outcome> send(std::string command, Json args,
                                  std::string origin = std::string(test_origin),
                                  std::string key = std::string(test_key)) {
        auto outcome = std::make_shared<Outcome>();
        CallRequest request{webview, std::move(origin), std::move(command), std::move(key),
                            CallBody::from_json(std::move(args))};
        bridge.handle(std::move(request),
                      ReplySink{[this, outcome](Answer answer) {
                                    page_log.push_back(std::string("answer ") + (answer.ok ? "ok" : "error"));
                                    outcome->answer = std::move(answer);
                                },
                                [outcome] { outcome->left_unanswered = true; }});
        return outcome;
    }

    // Sends a call and runs the loop until it is answered (or a time limit passes).
    std::optional<Answer> call(std::string command, Json args = Json::object(),
                               std::string origin = std::string(test_origin),
                               std::string key = std::string(test_key)) {
        auto outcome = send(std::move(command), std::move(args), std::move(origin), std::move(key));
        loop.run_until([&] { return outcome->answer.has_value(); }, std::chrono::milliseconds(2000));
        return outcome->answer;
    }
};

} // namespace brambledock::test_support
