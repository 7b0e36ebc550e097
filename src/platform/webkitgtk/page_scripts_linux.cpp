// What the host puts into the page and hears from it on WebKitGTK: user scripts, script
// message handlers and scripts evaluated on demand.
#include "platform/webkitgtk/shell_impl_linux.h"

#include <memory>
#include <vector>

namespace brambledock::platform {
namespace {

// With as_json unset a string comes back as its bare characters, so a posted 'ready' arrives as
// ready; with it set the same string keeps its JSON quotes. Other values become JSON text in both
// modes.
std::string js_value_text(JSCValue* value, bool as_json) {
    if (!value)
        return "null";
    const GCharPtr text((!as_json && jsc_value_is_string(value)) ? jsc_value_to_string(value)
                                                                 : jsc_value_to_json(value, 0));
    // No JSON text exists for some values, such as undefined, and those read as "null" too.
    return text ? text.get() : "null";
}

} // namespace

Result<Ok> Shell::add_user_script(const UserScript& script) {
    // Without a pattern WebKit would run the script on pages of whatever address, so an empty list
    // is refused rather than passed on.
    if (script.allowed_urls.empty())
        return Error{"a user script needs at least one allowed address pattern"};
    std::vector<const char*> allow;
    for (const auto& pattern : script.allowed_urls)
        allow.push_back(pattern.c_str());
    // WebKit finds the end of the list by this null entry; the other pointers borrow from
    // script.allowed_urls, which outlives the call.
    allow.push_back(nullptr);
    WebKitUserScript* user_script =
        webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
    webkit_user_content_manager_add_script(m_impl->content.get(), user_script);
    // The content manager holds its own reference by now.
    webkit_user_script_unref(user_script);
    return Ok{};
}

Result<Ok> Shell::add_message_handler(const std::string& name, MessageHandler handler) {
    // Must come before the assignment below, which would otherwise replace the handler that an
    // earlier Binding points to.
    if (m_impl->message_handlers.contains(name))
        return Error{"a message handler named " + name + " already exists"};
    // Registered before the map is touched, so a refusal leaves no entry behind and the name stays
    // free.
    if (!webkit_user_content_manager_register_script_message_handler(m_impl->content.get(), name.c_str()))
        return Error{"cannot register the message handler " + name};
    auto& stored = m_impl->message_handlers[name] = std::move(handler);
    struct Binding {
        Impl* impl;
        MessageHandler* handler;
    };
    // A map node keeps its address when others are added, so the pointer to the stored handler
    // holds. GLib deletes the Binding when the signal is disconnected or the content manager is
    // finalized.
    auto* binding = new Binding{m_impl.get(), &stored};
    // The signal detail after "::" restricts the callback to messages posted under this name.
    const std::string signal = "script-message-received::" + name;
    g_signal_connect_data(
        m_impl->content.get(), signal.c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
            auto* b = static_cast<Binding*>(data);
            JSCValue* value = webkit_javascript_result_get_js_value(result);
            const char* uri = b->impl->view ? webkit_web_view_get_uri(b->impl->view.get()) : nullptr;
            (*b->handler)(js_value_text(value, false), uri ? uri : "");
        }),
        binding, [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags{});
    return Ok{};
}

void Shell::evaluate_script(const std::string& source, std::function<void(Result<std::string>)> done) {
    // Here done runs before evaluate_script returns; otherwise it is called later from the main
    // loop.
    if (!m_impl->view) {
        if (done)
            done(Error{"no web view"});
        return;
    }
    // Moved to the heap because the result arrives after this call has returned; null means that
    // the caller wants no result.
    auto* pending = done ? new std::function<void(Result<std::string>)>(std::move(done)) : nullptr;
    webkit_web_view_evaluate_javascript(
        m_impl->view.get(), source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            // Takes ownership back, so the function is freed on each path out.
            std::unique_ptr<std::function<void(Result<std::string>)>> callback(
                static_cast<std::function<void(Result<std::string>)>*>(data));
            GError* raw_error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error);
            GErrorPtr error(raw_error);
            GObjectPtr<JSCValue> owned(value);
            // Checked after the finish call, so that a result or error nobody asked for is still
            // collected and released.
            if (!callback)
                return;
            if (error)
                (*callback)(Error{std::string(error->message)});
            else
                (*callback)(js_value_text(value, true));
        },
        pending);
}

} // namespace brambledock::platform
