/*
 * Wires the bridge to the shell's web view. Calls arrive through the ipc scheme or the fallback
 * message handler, get the origin of the page they came from, and go to the same Bridge. Scheme
 * answers return through the request's responder; fallback answers and channel messages run as
 * scripts in the page. Installation attaches the web view first, then registers both transports,
 * then adds the page scripts that use them.
 */
#include "bridge/transport/shell_bridge.h"

#include "bridge/page_scripts.h"
#include "bridge/transport/ipc_protocol.h"
#include "platform/ui/web_view.h"

#include <iostream>

namespace brambledock::bridge {

namespace {

// Commands mostly wait on the network; a few threads keep a slow download from holding
// up a check.
constexpr std::size_t worker_threads = 4;

// The bridge keeps the content type in a field of its own, while the platform expects it among the
// headers.
platform::SchemeResponse to_platform(IpcHttpResponse response) {
    platform::SchemeResponse out;
    out.status = response.status;
    out.headers = std::move(response.headers);
    out.headers.emplace_back("Content-Type", std::move(response.content_type));
    out.body.assign(response.body.begin(), response.body.end());
    return out;
}

} // namespace

// The bridge's options are read from `m_options`, because `options` has been moved from by then.
// This relies on `m_options` being declared before `m_bridge`, as members are initialised in
// declaration order.
ShellBridge::ShellBridge(platform::Shell& shell, ShellBridgeOptions options)
    : m_shell(shell), m_options(std::move(options)),
      m_bridge(Bridge::Options{m_options.invoke_key, m_options.interface_origin, m_options.permissions,
                               &platform::Shell::post_to_main, worker_threads, &std::cerr}) {
}

// Answers and channel messages go to the page only while it is still one of ours: a page
// from elsewhere that replaced it gets nothing meant for the interface.
void ShellBridge::run_in_page(const std::string& script) {
    if (origin_of(m_shell.current_uri()) == m_options.interface_origin)
        m_shell.evaluate_script(script);
}

Result<std::unique_ptr<ShellBridge>> ShellBridge::install(platform::Shell& shell,
                                                          ShellBridgeOptions options) {
    // The constructor is private, so make_unique cannot be used. The callbacks below keep the
    // plain pointer, whose address does not change when the unique_ptr is handed back.
    std::unique_ptr<ShellBridge> self(new ShellBridge(shell, std::move(options)));
    auto* raw = self.get();
    const auto& opts = raw->m_options;
    Bridge& bridge = raw->m_bridge;

    // Done before the transports are registered, since their handlers put this id into each call.
    raw->m_webview = bridge.attach_webview(opts.window_label,
                                           [raw](const std::string& script) { raw->run_in_page(script); });
    // Large channel messages the previous page never fetched are of no use to the next one.
    shell.on_page_loaded([raw] { raw->m_bridge.page_loaded(raw->m_webview); });

    shell.register_scheme(
        std::string(ipc_scheme), [raw](platform::SchemeRequest request, platform::SchemeResponder responder) {
            const auto& interface_origin = raw->m_options.interface_origin;
            // Must come before the next statement, which moves the headers out of the request.
            const auto caller =
                calling_origin(raw->m_shell.current_uri(), header_value(request.headers, "Origin"));
            IpcHttpRequest ipc{std::move(request.method), std::move(request.uri), std::move(request.headers),
                               Bytes(request.body.begin(), request.body.end())};
            // Preflights are answered first: the conversion below accepts only POST and would turn
            // them into a 404, and the web view would then stop the real call.
            if (ipc.method == "OPTIONS") {
                responder.respond(to_platform(ipc_preflight_response(ipc, caller, interface_origin)));
                return;
            }
            auto call = call_from_ipc_request(ipc, raw->m_webview, caller);
            if (!call) {
                responder.respond({404, {{"Content-Type", "text/plain"}}, "not a command"});
                return;
            }
            // The sink holds its own copies of the responder and the origin, so the answer can be
            // sent after this handler has returned. Its second function serves calls that are to
            // get no answer.
            raw->m_bridge.handle(
                std::move(*call),
                ReplySink{[responder, interface_origin](Answer answer) {
                              responder.respond(to_platform(ipc_answer_response(answer, interface_origin)));
                          },
                          [responder] { responder.leave_unanswered(); }});
        });

    if (auto added = shell.add_message_handler(
            std::string(fallback_handler_name),
            [raw](std::string text, std::string page_uri) {
                // A message has no Origin header to compare, so the origin comes from the page
                // address delivered with it.
                auto call = parse_fallback_message(text, raw->m_webview, origin_of(page_uri));
                if (!call) {
                    std::cerr << "bridge: ignored a message that is not a call" << std::endl;
                    return;
                }
                // Keeps just the ids needed to settle the call, as the request itself is moved
                // into the bridge on the next line.
                const FallbackCall ids{{}, call->callback, call->error};
                raw->m_bridge.handle(std::move(call->request), ReplySink{[raw, ids](Answer answer) {
                                         raw->run_in_page(fallback_answer_script(ids, answer));
                                     }});
            });
        !added)
        return Error{added.error()};

    // The bootstrap script contains the invoke key, so this pattern also decides which pages are
    // given the key.
    const std::vector<std::string> our_pages = {opts.interface_url_pattern};
    if (auto added = shell.add_user_script(
            {bridge_bootstrap_script(opts.os_name, ipc_base_url, opts.invoke_key), our_pages});
        !added)
        return Error{added.error()};
    if (auto added = shell.add_user_script({std::string(link_opener_script()), our_pages}); !added)
        return Error{added.error()};
    return self;
}

} // namespace brambledock::bridge
