// The plug-in API: how a component offers commands to the page.
//
// A component is a name and a table of commands. Each command is called as
// "plugin:<component>|<command>" and runs in one of three ways:
//
//   Component updater("updater");
//   updater.add("check", RunOn::WorkerPool, [settings](Invocation& call) -> Payload {
//       auto timeout = call.args().get_optional<std::uint64_t>("timeout");  // "invalid args …" texts
//       auto update = check(settings, timeout);        // blocking I/O is fine on a worker
//       if (!update) return nullptr;                   // JSON null
//       auto rid = call.resources().add(std::make_shared<PendingUpdate>(*update));
//       return Json{{"rid", rid}, {"version", update->version}};
//   });
//   updater.add("download", RunOn::WorkerPool, [](Invocation& call) -> Payload {
//       Channel events = call.channel("onEvent");      // from "__CHANNEL__:<id>"
//       auto pending = call.resources().get<PendingUpdate>(call.args().get<ResourceId>("rid"));
//       events.send(Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}});
//       ...                                            // ordered, from this worker thread
//       return call.resources().add(std::make_shared<UpdateBytes>(std::move(bytes)));
//   });
//   bridge.register_component(std::move(updater));
//
// A command fails by throwing: CommandError(text), or any std::exception whose what() is
// the text the page receives. RunOn::MainThread commands run inside the call's handling
// on the main thread and must not block; RunOn::WorkerPool commands run on the bridge's
// worker threads. Either way the answer (and every channel message sent before it)
// reaches the page through the main loop, in order. A command that answers later from
// elsewhere (or never, because the program ends) uses add_deferred and a Responder.
//
// Related pieces: value_or_throw() (command_error.h) turns a Result<T> into a value or a
// CommandError with its text; ResourceTable::get<T> fails with "resource id <n> is
// invalid". How the program ends (restart, exit, an update's installation) is the
// application's (app/lifecycle.h); commands get it as plain functions.
#pragma once

#include "bridge/arguments.h"
#include "bridge/channel.h"
#include "bridge/payload.h"
#include "bridge/resource_table.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brambledock::bridge {

namespace detail {
struct Core;
struct PendingAnswer;
} // namespace detail

enum class RunOn { MainThread, WorkerPool };

// One call as a command sees it. Safe to move to another thread; everything it refers to
// is owned or shared.
class Invocation {
public:
    // The full name, e.g. "plugin:updater|check" or "greet".
    [[nodiscard]] const std::string& command() const { return m_command; }
    [[nodiscard]] const Arguments& args() const { return m_args; }
    // Label of the calling web view's window ("main").
    [[nodiscard]] const std::string& window_label() const { return m_window_label; }
    // The calling web view's resource table.
    [[nodiscard]] ResourceTable& resources() const { return *m_resources; }

    // The progress channel passed under `key`; throws the "invalid args …" texts when the
    // argument is missing or not a channel reference.
    [[nodiscard]] Channel channel(std::string_view key) const;
    [[nodiscard]] std::optional<Channel> optional_channel(std::string_view key) const;

private:
    friend struct detail::Core;
    Invocation(std::string command, Arguments args, std::string window_label,
               std::shared_ptr<ResourceTable> resources, std::weak_ptr<detail::Core> core,
               std::uint64_t webview)
        : m_command(std::move(command)), m_args(std::move(args)), m_window_label(std::move(window_label)),
          m_resources(std::move(resources)), m_core(std::move(core)), m_webview(webview) {}
    [[nodiscard]] Channel channel_from(std::string_view key, const Json& value) const;

    std::string m_command;
    Arguments m_args;
    std::string m_window_label;
    std::shared_ptr<ResourceTable> m_resources;
    std::weak_ptr<detail::Core> m_core;
    std::uint64_t m_webview;
};

// The one answer of a deferred command. Movable, callable from any thread, exactly once.
// Destroying it unanswered answers the error "Command <name> ended without an answer", so
// a forgotten path shows up on the page instead of leaving a promise hanging; a command
// that ends the program instead of answering calls never_answer().
class Responder {
public:
    Responder(Responder&&) noexcept;
    Responder& operator=(Responder&&) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void resolve(Payload result);
    void reject(std::string error_text);
    void never_answer();

private:
    friend struct detail::Core;
    explicit Responder(std::unique_ptr<detail::PendingAnswer> pending);
    std::unique_ptr<detail::PendingAnswer> m_pending;
};

using CommandFunction = std::function<Payload(Invocation&)>;
// The Responder is the call's; move it out to answer after the function has returned.
// If the function throws while still holding it, the exception's text is the answer.
using DeferredCommandFunction = std::function<void(Invocation&, Responder&)>;

class Component {
public:
    explicit Component(std::string name) : m_name(std::move(name)) {}

    [[nodiscard]] const std::string& name() const { return m_name; }

    // A command that answers with its return value or fails by throwing.
    Component& add(std::string command, RunOn where, CommandFunction function);
    // A command that runs on the main thread and answers through its Responder, whenever
    // and from whichever thread it likes.
    Component& add_deferred(std::string command, DeferredCommandFunction function);
    // Replaces the deferred `command` added before with what `wrap` makes of it (a check that
    // must pass first, for example). Throws std::logic_error when no such deferred command was
    // added: a check that silently wraps nothing would let every call through.
    Component& wrap_deferred(const std::string& command,
                             const std::function<DeferredCommandFunction(DeferredCommandFunction)>& wrap);

    [[nodiscard]] bool has(std::string_view command) const { return m_commands.contains(command); }
    [[nodiscard]] std::vector<std::string> command_names() const;

private:
    friend struct detail::Core;
    struct Entry {
        RunOn where = RunOn::MainThread;
        CommandFunction function;
        DeferredCommandFunction deferred;
    };
    std::string m_name;
    std::map<std::string, Entry, std::less<>> m_commands;
};

} // namespace brambledock::bridge
