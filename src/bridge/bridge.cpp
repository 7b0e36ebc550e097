/*
 * Takes calls from web pages, decides whether each may run, runs its command and routes the answer
 * or error text back. Core::handle checks view, key and origin, then the grant of a plug-in name,
 * finds the command, decodes the body and hands an Invocation and a Responder to run, which works
 * inline or on the pool. Streamed messages go out as scripts; large ones wait in the view's
 * channel_payloads until the page fetches them. The component and view maps have no lock, so they
 * must be touched on the main thread only. Bridge is a thin front over the shared Core.
 */
#include "bridge/bridge.h"

#include "bridge/bridge_core.h"
#include "bridge/command_name.h"
#include "bridge/page_scripts.h"
#include "bridge/secret/invoke_key.h"

#include <iostream>

namespace brambledock::bridge {

namespace detail {

namespace {

// Texts from the page go to the error output with control characters escaped and a
// bounded length, so a page cannot forge or flood lines there.
std::string printable(std::string_view text) {
    constexpr std::size_t limit = 120;
    std::string out;
    // The limit counts bytes read, not characters written: an escaped byte grows to four, so 120
    // newlines come out as 480 characters.
    for (const char c : text.substr(0, limit)) {
        // Plain char may be signed; without the cast a UTF-8 byte such as 0xc3 would be negative,
        // pass the < 0x20 test and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    if (text.size() > limit)
        out += "…";
    return out;
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

// Runs a command's body; whatever it throws becomes the call's error answer.
template <class Body> void rejecting_on_throw(const Invocation& call, Responder& out, Body&& body) {
    try {
        body();
    } catch (const std::exception& error) {
        out.reject(error.what());
    } catch (...) {
        out.reject("Command " + call.command() + " failed");
    }
}

} // namespace

// error_output and pool read the member options, not the moved-from opts. This works because Core
// declares options before both; members are initialised in declaration order.
Core::Core(Bridge::Options opts)
    : options(std::move(opts)), error_output(options.error_output ? *options.error_output : std::cerr),
      pool(options.worker_threads) {
    Component resources("resources");
    resources.add("close", RunOn::MainThread, [](Invocation& call) -> Payload {
        call.resources().close(call.args().get<ResourceId>("rid"));
        return nullptr;
    });
    components.insert_or_assign(resources.name(), std::move(resources));
}

void Core::handle(CallRequest request, ReplySink reply) {
    const auto view_it = webviews.find(request.webview);
    if (view_it == webviews.end())
        return; // the web view went away while the call was on its way
    auto& view = view_it->second;

    if (!invoke_key_matches(options.invoke_key, request.invoke_key)) {
        // The expected key is a secret of this run and stays out of the output.
        error_output << "bridge: dropped a call of " << printable(request.command)
                     << ": invoke key mismatch, received \"" << printable(request.invoke_key) << "\""
                     << std::endl;
        leave_unanswered(reply);
        return;
    }
    // The origin must match as a whole string. The refusal uses the same text as a missing grant,
    // so the page cannot tell which check stopped it.
    if (request.origin != options.interface_origin) {
        answer_error(request.webview, std::move(reply), not_allowed_text(request.command));
        return;
    }

    const Component::Entry* entry = nullptr;
    std::string short_name;
    if (is_plugin_command(request.command)) {
        // Handled ahead of the permission check and the component lookup, so it needs no grant,
        // but key and origin have been checked by now.
        if (request.command == channel_fetch_command) {
            try {
                const Arguments args("fetch", request.body.kind == CallBody::Kind::JsonValue
                                                  ? request.body.json
                                                  : Json::parse(request.body.json_text, nullptr, false));
                fetch_channel_payload(request.webview, view, args, std::move(reply));
            } catch (const std::exception& error) {
                answer_error(request.webview, std::move(reply), error.what());
            }
            return;
        }
        // Asked before the lookup: an ungranted name gets the ACL text whether or not it exists,
        // and only granted names can learn that a component or command is missing.
        if (!options.permissions.allows(view.window_label, request.command)) {
            answer_error(request.webview, std::move(reply), not_allowed_text(request.command));
            return;
        }
        // Granted names always have the component|command form.
        auto name = *split_plugin_command(request.command);
        const auto component = components.find(name.component);
        if (component == components.end()) {
            answer_error(request.webview, std::move(reply), "plugin " + name.component + " not found");
            return;
        }
        const auto command = component->second.m_commands.find(name.command);
        if (command == component->second.m_commands.end()) {
            answer_error(request.webview, std::move(reply), "Command " + name.command + " not found");
            return;
        }
        entry = &command->second;
        short_name = std::move(name.command);
    } else {
        // Plain names are not looked up in the permission set; past the key and origin checks,
        // being registered is enough.
        const auto command = program_commands.m_commands.find(request.command);
        if (command == program_commands.m_commands.end()) {
            answer_error(request.webview, std::move(reply), "Command " + request.command + " not found");
            return;
        }
        entry = &command->second;
        short_name = request.command;
    }

    std::optional<Arguments> args;
    switch (request.body.kind) {
    case CallBody::Kind::RawBytes:
        args.emplace(short_name, std::move(request.body.raw));
        break;
    case CallBody::Kind::JsonValue:
        args.emplace(short_name, std::move(request.body.json));
        break;
    case CallBody::Kind::JsonText:
        try {
            // An empty body counts as {}, so a command without arguments works, and one that needs
            // some complains about the missing key rather than about bad JSON.
            args.emplace(short_name, request.body.json_text.empty() ? Json::object()
                                                                    : Json::parse(request.body.json_text));
        } catch (const Json::exception& error) {
            answer_error(request.webview, std::move(reply),
                         "invalid args for command `" + short_name + "`: " + error.what());
            return;
        }
        break;
    }

    // The invocation and the responder carry the full name, such as plugin:app|version, while the
    // arguments were given the short one, version, for their error texts.
    auto invocation = make_invocation(request.command, std::move(*args), view, request.webview);
    auto responder = make_responder(request.webview, request.command, std::move(reply));
    run(*entry, std::move(invocation), std::move(responder));
}

void Core::run(const Component::Entry& entry, Invocation invocation, Responder responder) {
    const auto answer_from = [](const CommandFunction& function, Invocation& call, Responder& out) {
        rejecting_on_throw(call, out, [&] { out.resolve(function(call)); });
    };

    // A deferred body gets the responder by reference and may move it out to answer later. If it
    // does not, the responder ends with this function.
    if (entry.deferred) {
        rejecting_on_throw(invocation, responder, [&] { entry.deferred(invocation, responder); });
        return;
    }
    if (entry.where == RunOn::MainThread) {
        answer_from(entry.function, invocation, responder);
        return;
    }
    // std::function needs a copyable task; the call's parts are move-only, so share them.
    struct Task {
        CommandFunction function;
        Invocation invocation;
        Responder responder;
    };
    // The function is copied because entry points into the registry, where the component may be
    // replaced while the task still waits for a worker.
    auto task = std::make_shared<Task>(Task{entry.function, std::move(invocation), std::move(responder)});
    pool.submit([task, answer_from] { answer_from(task->function, task->invocation, task->responder); });
}

Invocation Core::make_invocation(std::string command, Arguments args, const WebViewState& view,
                                 WebViewId webview) {
    return Invocation(std::move(command), std::move(args), view.window_label, view.resources,
                      weak_from_this(), webview);
}

Responder Core::make_responder(WebViewId webview, std::string command, ReplySink sink) {
    auto pending = std::make_unique<PendingAnswer>();
    // Held weakly, so a responder that a command keeps for a long time does not keep the Core
    // alive.
    pending->core = weak_from_this();
    pending->webview = webview;
    pending->command = std::move(command);
    pending->sink = std::move(sink);
    return Responder(std::move(pending));
}

void Core::answer_error(WebViewId webview, ReplySink reply, std::string text) {
    // Through the main loop like every other answer, so a refusal cannot overtake the
    // answer of an earlier call.
    post([self = shared_from_this(), webview, reply = std::move(reply), text = std::move(text)]() mutable {
        // The lambda is mutable because deliver_answer takes the sink by non-const reference and
        // the text is moved out. Holding self keeps the Core alive until the loop gets here.
        self->deliver_answer(webview, reply, Answer{false, Json(std::move(text))});
    });
}

// Looks the view up again at delivery time, since it may have been detached after the call began;
// the answer is then dropped.
void Core::deliver_answer(WebViewId webview, ReplySink& sink, Answer answer) {
    if (!webviews.contains(webview) || !sink.answer)
        return;
    sink.answer(std::move(answer));
}

void Core::leave_unanswered(ReplySink& sink) {
    if (sink.leave_unanswered)
        sink.leave_unanswered();
}

void Core::deliver_channel_message(WebViewId webview, std::uint32_t channel, std::uint64_t index,
                                   const Payload& message) {
    const auto view_it = webviews.find(webview);
    if (view_it == webviews.end())
        return;
    auto& view = view_it->second;
    const auto send_through_fetch = [&] {
        const auto payload_id = view.next_payload_id++;
        // Stored before the script runs, so the payload is already there when the page asks for
        // it. The id counts per view, while index is the message's place in its channel.
        view.channel_payloads.emplace(payload_id, message);
        view.run_script(channel_fetch_script(channel, payload_id, index));
    };
    if (message.is_bytes()) {
        if (message.bytes().size() < inline_bytes_limit)
            view.run_script(channel_message_script(channel, index, js_expression(message)));
        else
            send_through_fetch();
        return;
    }
    // The serialised text is measured, quotes included, and sent as it is when it stays below the
    // limit; a text of exactly inline_json_limit is fetched.
    const auto text = json_text(message.json());
    if (text.size() < inline_json_limit)
        view.run_script(channel_message_script(channel, index, text));
    else
        send_through_fetch();
}

void Core::deliver_channel_end(WebViewId webview, std::uint32_t channel, std::uint64_t index) {
    const auto view = webviews.find(webview);
    if (view != webviews.end())
        view->second.run_script(channel_end_script(channel, index));
}

void Core::fetch_channel_payload(WebViewId webview, WebViewState& view, const Arguments& args,
                                 ReplySink reply) {
    const auto id = args.get<std::uint64_t>("id");
    const auto payload = view.channel_payloads.find(id);
    if (payload == view.channel_payloads.end()) {
        answer_error(webview, std::move(reply), "channel message " + std::to_string(id) + " not found");
        return;
    }
    auto responder = make_responder(webview, std::string(channel_fetch_command), std::move(reply));
    // Resolve first, erase second: the answer takes the payload out of the entry, and the erase
    // makes a second fetch of the same id report it as not found.
    responder.resolve(std::move(payload->second));
    view.channel_payloads.erase(payload);
}

} // namespace detail

// Core must be owned by a shared_ptr from the start, because answer_error calls shared_from_this,
// which throws on an object without such an owner.
Bridge::Bridge(Options options) : m_core(std::make_shared<detail::Core>(std::move(options))) {
}

Bridge::~Bridge() = default;

void Bridge::register_component(Component component) {
    if (component.name() == "__channel__")
        return; // reserved for the channel's internal fetch command
    // Copied out first, because the component that owns the name is moved in the same call.
    auto name = component.name();
    m_core->components.insert_or_assign(std::move(name), std::move(component));
}

void Bridge::set_program_commands(Component commands) {
    m_core->program_commands = std::move(commands);
}

// Sorted by component name, as the map is. The program's own commands are left out, since they
// have no component prefix.
std::vector<std::string> Bridge::registered_commands() const {
    std::vector<std::string> names;
    for (const auto& [component_name, component] : m_core->components)
        for (const auto& command : component.command_names())
            names.push_back(plugin_command_name(component_name, command));
    return names;
}

// Ids start at 1 and are not reused, so a late answer for a detached view finds nothing instead of
// reaching a newer view.
WebViewId Bridge::attach_webview(std::string window_label, ScriptRunner run_script) {
    const auto id = m_core->next_webview++;
    auto& view = m_core->webviews[id];
    view.window_label = std::move(window_label);
    view.run_script = std::move(run_script);
    return id;
}

void Bridge::detach_webview(WebViewId webview) {
    m_core->webviews.erase(webview);
}

void Bridge::page_loaded(WebViewId webview) {
    // next_payload_id is not reset: if the old page left ids 1 and 2 behind, the new page's first
    // large message gets 3, and a late fetch of 2 cannot return it.
    if (const auto view = m_core->webviews.find(webview); view != m_core->webviews.end())
        view->second.channel_payloads.clear();
}

void Bridge::handle(CallRequest request, ReplySink reply) {
    m_core->handle(std::move(request), std::move(reply));
}

// Null for an unknown or detached view. A caller that keeps the pointer keeps the table alive
// after the view is gone.
std::shared_ptr<ResourceTable> Bridge::resources(WebViewId webview) const {
    const auto view = m_core->webviews.find(webview);
    return view == m_core->webviews.end() ? nullptr : view->second.resources;
}

const std::string& Bridge::interface_origin() const {
    return m_core->options.interface_origin;
}

} // namespace brambledock::bridge
