// The window, its web view and the event loop, without GTK or WebKit types.
//
// One `Shell` per process. It owns the GTK event loop of the main thread, the web
// context (data folder, custom schemes), the page scripts and the main window with
// its web view. Typical use:
//
//     auto shell = Shell::create(options);                 // GTK up; fails without a display
//     shell->register_scheme("bramble", serve_assets);      // before the window exists
//     shell->add_user_script({bootstrap, {"bramble://localhost/*"}});
//     shell->add_message_handler("ipc", on_message);
//     shell->on_ready([&] { shell->open_main_window(window, "bramble://localhost/"); });
//     return shell->run();                                  // returns the code given to quit()
//
// Threads: every member function runs on the main thread, except post_to_main() and
// SchemeResponder::respond()/fail(), which may be called from any thread.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace brambledock::platform {

// Header fields in the order they came or are to be sent; names as written.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request of a custom scheme, copied out of the web view.
struct SchemeRequest {
    std::string method{}; // "GET" for page loads, "POST" for the bridge's calls
    std::string uri{};    // the full address, e.g. "ipc://localhost/greet"
    HttpHeaders headers{};
    std::string body{}; // raw bytes; empty when the request has none
};

struct SchemeResponse {
    int status = 200;
    HttpHeaders headers{}; // "Content-Type" belongs here as well
    std::string body{};
};

// The one answer a scheme request gets. Copies share one request: the first answer
// wins and later ones are ignored, so a copy can travel to a worker thread while another
// stays behind. respond() and fail() may be called from any thread: the answer is handed
// to the main thread. When the last copy goes without an answer, the request finishes
// with a network error, so no page waits for ever by accident; leave_unanswered() is the
// explicit way to let a request hang until the Shell goes away. The rule is written once for
// every web view, in scheme_answer.cpp.
class SchemeResponder {
public:
    struct State;
    explicit SchemeResponder(std::shared_ptr<State> state);

    void respond(SchemeResponse response) const;
    // The page sees a failed request (fetch rejects), not an HTTP error status.
    void fail(std::string message) const;
    void leave_unanswered() const;

private:
    std::shared_ptr<State> m_state;
};

using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;

// A script run in the top frame at document start, before the page's own scripts, on
// pages whose address matches one of `allowed_urls` (WebKit URL patterns such as
// "bramble://localhost/*"). An empty list would mean every page, so it is refused.
struct UserScript {
    std::string source{};
    std::vector<std::string> allowed_urls{};
};

// Receives window.webkit.messageHandlers.<name>.postMessage(value): the value as text
// (a string as is, anything else as its JSON text) and the address of the main frame's
// page at that moment.
using MessageHandler = std::function<void(std::string text, std::string page_uri)>;

struct ShellOptions {
    // Cookies (SQLite), local storage and the cache live below this folder; it is
    // created when missing.
    std::filesystem::path data_directory{};
    bool developer_tools = false;
    bool autoplay_without_gesture = true;
    // Lets a WebDriver session drive the main window. Only honoured by builds that
    // compiled automation in; elsewhere create() refuses it.
    bool automation = false;
    // One page for the whole run, never navigated away from: WebKit keeps no earlier pages
    // for going back and a moderate cache (its document-browser cache model), whose disk part
    // lets the store's answers be revalidated at the next start.
    bool single_page = false;
    // Shown to the automation client.
    std::string application_name{};
    int version_major = 0, version_minor = 0, version_patch = 0;
};

// An opaque colour, 8 bits a channel.
struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct WindowOptions {
    std::string title{};
    int width = 800; // logical pixels of the content area
    int height = 600;
    // Encoded image (PNG) for the window icon; empty for none.
    std::span<const std::byte> icon{};
    // What the window shows until the page draws; none: the system's default.
    std::optional<Colour> background{};
};

// The runtime-missing dialog: a modal error message with one OK button and one link.
struct ErrorDialog {
    std::string title;
    std::string before_link; // plain text; "\n" breaks lines
    std::string link;        // shown as itself and opened in the default browser
    std::string after_link;
};

class Shell {
public:
    static Result<std::unique_ptr<Shell>> create(const ShellOptions& options);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Page-facing set-up: all three must happen before open_main_window().
    void register_scheme(const std::string& name, SchemeHandler handler);
    Result<Ok> add_user_script(const UserScript& script);
    Result<Ok> add_message_handler(const std::string& name, MessageHandler handler);

    // For start-up measurements: calls `reached("first-paint")` once per page load, right
    // after the first frame that shows the page as parsed, with its scripts run, has been
    // drawn, and `reached(name)` after the frame that follows each performance.mark() the
    // page makes under the name "brambledock:<name>". It adds a script to pages matching
    // `allowed_urls`. Before open_main_window().
    Result<Ok> report_paint_marks(const std::vector<std::string>& allowed_urls,
                                  std::function<void(const std::string& mark)> reached);

    // `ready` runs once the event loop runs (the place to open the main window).
    void on_ready(std::function<void()> ready);

    // `loaded` runs on the main thread each time the main window's web view commits a new
    // page (the first load, a reload, a navigation). Before open_main_window().
    void on_page_loaded(std::function<void()> loaded);

    // Creates the window with its web view and loads `uri`. Closing the window quits
    // the loop with code 0. Fails when the web view cannot be created, or later (through
    // on_web_view_failed) when its web process dies before the first page was shown.
    Result<Ok> open_main_window(const WindowOptions& window, const std::string& uri);
    void on_web_view_failed(std::function<void(std::string reason)> failed);

    void load_uri(const std::string& uri);
    std::string current_uri() const;
    // The main window's title as the window bar shows it.
    std::string window_title() const;
    // Runs `source` in the main frame; `done` (optional) gets the value as JSON text
    // or the exception's message.
    void evaluate_script(const std::string& source, std::function<void(Result<std::string>)> done = {});

    // Runs the loop until quit(); returns the code given to quit().
    int run();
    void quit(int exit_code);

    // Blocks until the user closes the dialog. Needs no window.
    void show_error_dialog(const ErrorDialog& dialog);

    // Runs `task` on the main thread soon; safe from any thread.
    static void post_to_main(std::function<void()> task);
    // Runs `task` at once when called on the main thread, else as post_to_main() does.
    static void run_on_main(std::function<void()> task);
    static bool on_main_thread();

    struct Impl;

private:
    explicit Shell(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace brambledock::platform
