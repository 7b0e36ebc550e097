// Internals shared by Bridge, Invocation, Responder and Channel. Not part of the plug-in
// API: components include component.h and bridge.h only.
#pragma once

#include "bridge/bridge.h"
#include "bridge/worker_pool.h"

#include <deque>
#include <map>
#include <ostream>

namespace brambledock::bridge::detail {

struct WebViewState {
    std::string window_label;
    ScriptRunner run_script;
    std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
    // Large channel messages waiting for the page's fetch, by payload id.
    std::map<std::uint64_t, Payload> channel_payloads;
    std::uint64_t next_payload_id = 1;
    // Sinks of calls that will never be answered (wrong key, or a command that ends the
    // program), kept so the transport does not report them as failed.
    std::deque<ReplySink> unanswered;
};

struct PendingAnswer {
    std::weak_ptr<Core> core;
    WebViewId webview = 0;
    std::string command;
    ReplySink sink;
};

// Owned through shared_ptr: posted closures and worker tasks hold it, so it outlives the
// Bridge object until the last of them is gone.
struct Core : std::enable_shared_from_this<Core> {
    explicit Core(Bridge::Options options);

    // Any thread.
    void post(std::function<void()> function) const { options.post_to_main(std::move(function)); }

    // Main thread.
    void handle(CallRequest request, ReplySink reply);
    void deliver_answer(WebViewId webview, ReplySink& sink, Answer answer);
    void keep_unanswered(WebViewId webview, ReplySink sink);
    void deliver_channel_message(WebViewId webview, std::uint32_t channel, std::uint64_t index,
                                 const Payload& message);
    void deliver_channel_end(WebViewId webview, std::uint32_t channel, std::uint64_t index);

    Responder make_responder(WebViewId webview, std::string command, ReplySink sink);
    Invocation make_invocation(std::string command, Arguments args, const WebViewState& view,
                               WebViewId webview);
    void run(const Component::Entry& entry, Invocation invocation, Responder responder);
    void answer_error(WebViewId webview, ReplySink reply, std::string text);
    void fetch_channel_payload(WebViewId webview, WebViewState& view, const Arguments& args, ReplySink reply);

    Bridge::Options options;
    std::ostream& error_output;
    WorkerPool pool;
    std::map<std::string, Component, std::less<>> components;
    Component program_commands{""};
    std::map<WebViewId, WebViewState> webviews;
    WebViewId next_webview = 1;
};

} // namespace brambledock::bridge::detail
