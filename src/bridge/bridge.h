// The host side of the command bridge: checks each call, finds its command, runs it and
// sends the answer back to the page through the main loop.
//
// Threads: handle(), register_component(), attach/detach and every ReplySink and
// ScriptRunner run on the main thread. Commands may run on the worker pool; they reach the
// page only by posting to the main loop (Options::post_to_main), which keeps answers and
// channel messages in the order they were produced.
#pragma once

#include "bridge/component.h"
#include "bridge/permissions.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace brambledock::bridge {

namespace detail {
struct Core;
}

using WebViewId = std::uint64_t;

// Hands a function to the main loop; callable from any thread, runs functions in order.
using MainThreadPoster = std::function<void(std::function<void()>)>;
// Evaluates a script in one web view's page (main thread).
using ScriptRunner = std::function<void(const std::string& script)>;

struct Answer {
    bool ok = true;
    Payload body; // the result, or the error text as a JSON string
};
// How one call's answer gets back to the page: finishing the ipc request, or a callback
// script for the fallback transport. At most one of the two functions is called, once,
// on the main thread.
struct ReplySink {
    std::function<void(Answer)> answer;
    // The call gets no answer at all (wrong key; a command that ends the program): the
    // transport lets its request hang instead of failing it. May be empty.
    std::function<void()> leave_unanswered = {};
};

// The body of a call as the transport received it; decoded once the command is known.
struct CallBody {
    enum class Kind { JsonText, JsonValue, RawBytes };
    Kind kind = Kind::JsonValue;
    std::string json_text;
    Json json = Json::object();
    Bytes raw;

    static CallBody from_json_text(std::string text) {
        return {Kind::JsonText, std::move(text), Json::object(), {}};
    }
    static CallBody from_json(Json value) { return {Kind::JsonValue, {}, std::move(value), {}}; }
    static CallBody from_raw(Bytes bytes) { return {Kind::RawBytes, {}, Json::object(), std::move(bytes)}; }
};

struct CallRequest {
    WebViewId webview = 0;
    // Origin of the calling page as the transport saw it, e.g. "bramble://localhost".
    std::string origin;
    std::string command;
    std::string invoke_key;
    CallBody body;
};

// The channel's internal fetch command: the page asks with it for a large channel
// message. Not subject to the permission set.
inline constexpr std::string_view channel_fetch_command = "plugin:__channel__|fetch";

class Bridge {
public:
    struct Options {
        std::string invoke_key;
        // The only origin whose pages get commands, e.g. "bramble://localhost".
        std::string interface_origin;
        PermissionSet permissions;
        MainThreadPoster post_to_main;
        std::size_t worker_threads = 2;
        std::ostream* error_output = nullptr; // std::cerr when null
    };

    explicit Bridge(Options options);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // A component under the name of one already registered replaces it.
    void register_component(Component component);
    // The program's own commands (plain names such as "greet"); the component's name is
    // not used.
    void set_program_commands(Component commands);
    // "plugin:<component>|<command>" for every command of the registered components, the
    // bridge's own "resources" included.
    [[nodiscard]] std::vector<std::string> registered_commands() const;

    WebViewId attach_webview(std::string window_label, ScriptRunner run_script);
    // Drops the web view's resources and unfetched channel messages.
    void detach_webview(WebViewId webview);
    // A new page in the web view: large channel messages the old page never fetched are
    // dropped (resources stay: they belong to the web view).
    void page_loaded(WebViewId webview);

    // Handles one call. A call with a wrong key gets no answer: only its sink's
    // leave_unanswered runs.
    void handle(CallRequest request, ReplySink reply);

    [[nodiscard]] std::shared_ptr<ResourceTable> resources(WebViewId webview) const;
    [[nodiscard]] const std::string& interface_origin() const;

private:
    std::shared_ptr<detail::Core> m_core;
};

} // namespace brambledock::bridge
