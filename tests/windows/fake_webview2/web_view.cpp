// The web view: settings, the resource filters and the events the program registers, the
// document-created scripts, navigation (the document and every sub-resource it names go
// through WebResourceRequested), scripts the program runs, and messages from the "page".
#include "fake_webview2.h"
#include "requests.h"

#include <regex>

namespace fake_webview2 {

namespace {

// Accepts the three switches by tracing them as 1 or 0; the values are not stored and change
// nothing in the view. The table is built once, on first construction, and shared by all
// instances. Its entries are assigned after basics(t), so they win over anything that call writes
// to the same slots.
struct Settings : Object<Settings, ICoreWebView2Settings> {
    static bool answers(REFIID id) { return IsEqualIID(id, IID_ICoreWebView2Settings); }
    Settings() {
        static ICoreWebView2SettingsVtbl table = [] {
            ICoreWebView2SettingsVtbl t;
            basics(t);
            t.put_AreDevToolsEnabled = [](ICoreWebView2Settings*, BOOL on) -> HRESULT {
                trace({"put_AreDevToolsEnabled", on ? "1" : "0"});
                return S_OK;
            };
            t.put_IsWebMessageEnabled = [](ICoreWebView2Settings*, BOOL on) -> HRESULT {
                trace({"put_IsWebMessageEnabled", on ? "1" : "0"});
                return S_OK;
            };
            t.put_IsStatusBarEnabled = [](ICoreWebView2Settings*, BOOL on) -> HRESULT {
                trace({"put_IsStatusBarEnabled", on ? "1" : "0"});
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
};

// Carries one page message to one handler. Both getters allocate a fresh copy through co_text() on
// each call, which the receiver has to free with CoTaskMemFree.
struct MessageArgs : Object<MessageArgs, ICoreWebView2WebMessageReceivedEventArgs> {
    std::string source, json;

    static bool answers(REFIID id) { return IsEqualIID(id, IID_ICoreWebView2WebMessageReceivedEventArgs); }
    MessageArgs() {
        static ICoreWebView2WebMessageReceivedEventArgsVtbl table = [] {
            ICoreWebView2WebMessageReceivedEventArgsVtbl t;
            basics(t);
            t.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* object, LPWSTR* out) -> HRESULT {
                *out = co_text(self(object)->source);
                return S_OK;
            };
            t.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* object,
                                        LPWSTR* out) -> HRESULT {
                *out = co_text(self(object)->json);
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
};

// A handler the program registered, kept with a reference until the view goes.
template <class Handler> struct Registered {
    // Kept in registration order, which is also the order of invocation. A handler added twice is
    // invoked twice and released twice.
    std::vector<Handler*> handlers;
    void add(Handler* handler) {
        handler->lpVtbl->AddRef(handler);
        handlers.push_back(handler);
    }
    // Gives back the one reference add() took per entry. A copy of this object would release the
    // same handlers again, so it must stay in place as a member.
    ~Registered() {
        for (auto* handler : handlers)
            handler->lpVtbl->Release(handler);
    }
};

// The addresses a document names in src="…" and href="…", made absolute on its origin.
std::vector<std::string> sub_resources(const std::string& document, const std::string& uri) {
    const auto scheme_end = uri.find("://");
    const auto path_start = uri.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
    const std::string origin = uri.substr(0, path_start);
    std::vector<std::string> found;
    // Compiled once. It matches lower-case names with a double-quoted value of at least one
    // character; an empty src="" yields nothing.
    static const std::regex attribute(R"re((?:src|href)="([^"]+)")re");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), attribute);
         it != std::sregex_iterator(); ++it) {
        const std::string value = (*it)[1];
        if (value.starts_with("/"))
            found.push_back(origin + value);
        else if (value.find("://") == std::string::npos && !value.starts_with("data:") &&
                 !value.starts_with("#"))
            found.push_back(origin + "/" + value);
        else
            found.push_back(value);
    }
    return found;
}

// Keeps a request nobody answered apart from one answered with an error status in the trace.
std::string answer_fields(const Answer& answer) {
    return answer.answered ? std::to_string(answer.status) : std::string("unanswered");
}

} // namespace

// Stands in for the browser control. The vtable functions record filters, handlers and scripts in
// the members; Navigate queues load(), which requests the document and hands over to
// fetch_sub_resources(), and that ends in start_page(). Answers may arrive after the call that
// asked for them has returned, so each loading step holds a reference on the view until its answer
// is handled.
class WebView : public Object<WebView, ICoreWebView2> {
public:
    static bool answers(REFIID id) { return IsEqualIID(id, IID_ICoreWebView2); }

    WebView(HWND parent, ICoreWebView2Environment* environment)
        : m_parent(parent), m_environment(environment) {
        static ICoreWebView2Vtbl table = make_table();
        lpVtbl = &table;
    }

    // Filters and the WebResourceRequested event, as send_request() uses them.
    bool filtered(const std::string& uri) const {
        for (const auto& filter : m_filters) {
            if (filter.ends_with("*") ? uri.starts_with(filter.substr(0, filter.size() - 1)) : uri == filter)
                return true;
        }
        return false;
    }
    void raise_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
        for (auto* handler : m_resource_handlers.handlers)
            handler->lpVtbl->Invoke(handler, this, args);
    }

private:
    static ICoreWebView2Vtbl make_table() {
        ICoreWebView2Vtbl t;
        basics(t);
        t.get_Settings = [](ICoreWebView2*, ICoreWebView2Settings** out) -> HRESULT {
            *out = new Settings;
            return S_OK;
        };
        t.get_Source = [](ICoreWebView2* object, LPWSTR* out) -> HRESULT {
            *out = co_text(self(object)->m_source);
            return S_OK;
        };
        t.AddWebResourceRequestedFilter = [](ICoreWebView2* object, LPCWSTR uri,
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
            // The context is only traced; filtered() goes by address alone.
            trace({"AddWebResourceRequestedFilter", narrow(uri), std::to_string(context)});
            self(object)->m_filters.push_back(narrow(uri));
            return S_OK;
        };
        t.add_WebResourceRequested = [](ICoreWebView2* object,
                                        ICoreWebView2WebResourceRequestedEventHandler* handler,
                                        EventRegistrationToken* token) -> HRESULT {
            // Checked before anything is stored, so a refused handler leaves no reference behind.
            // These C-style interfaces have no common base type; the cast relies on their first
            // three vtable slots being those of IUnknown.
            if (!answers_for(reinterpret_cast<IUnknown*>(handler),
                             IID_ICoreWebView2WebResourceRequestedEventHandler,
                             "WebResourceRequestedEventHandler"))
                return E_NOINTERFACE;
            trace({"add_WebResourceRequested"});
            self(object)->m_resource_handlers.add(handler);
            // Tokens are fixed per event, 1 to 5 across these functions, so two handlers of the
            // same event receive the same token.
            token->value = 1;
            return S_OK;
        };
        t.add_WebMessageReceived = [](ICoreWebView2* object,
                                      ICoreWebView2WebMessageReceivedEventHandler* handler,
                                      EventRegistrationToken* token) -> HRESULT {
            if (!answers_for(reinterpret_cast<IUnknown*>(handler),
                             IID_ICoreWebView2WebMessageReceivedEventHandler,
                             "WebMessageReceivedEventHandler"))
                return E_NOINTERFACE;
            trace({"add_WebMessageReceived"});
            self(object)->m_message_handlers.add(handler);
            token->value = 2;
            return S_OK;
        };
        t.add_ContentLoading = [](ICoreWebView2* object, ICoreWebView2ContentLoadingEventHandler* handler,
                                  EventRegistrationToken* token) -> HRESULT {
            if (!answers_for(reinterpret_cast<IUnknown*>(handler),
                             IID_ICoreWebView2ContentLoadingEventHandler, "ContentLoadingEventHandler"))
                return E_NOINTERFACE;
            trace({"add_ContentLoading"});
            self(object)->m_loading_handlers.add(handler);
            token->value = 3;
            return S_OK;
        };
        t.add_NavigationCompleted = [](ICoreWebView2* object,
                                       ICoreWebView2NavigationCompletedEventHandler* handler,
                                       EventRegistrationToken* token) -> HRESULT {
            if (!answers_for(reinterpret_cast<IUnknown*>(handler),
                             IID_ICoreWebView2NavigationCompletedEventHandler,
                             "NavigationCompletedEventHandler"))
                return E_NOINTERFACE;
            trace({"add_NavigationCompleted"});
            self(object)->m_completed_handlers.add(handler);
            token->value = 4;
            return S_OK;
        };
        // The handler is checked and traced but not kept: nothing in this class raises the event,
        // so no reference is taken.
        t.add_ProcessFailed = [](ICoreWebView2*, ICoreWebView2ProcessFailedEventHandler* handler,
                                 EventRegistrationToken* token) -> HRESULT {
            if (!answers_for(reinterpret_cast<IUnknown*>(handler), IID_ICoreWebView2ProcessFailedEventHandler,
                             "ProcessFailedEventHandler"))
                return E_NOINTERFACE;
            trace({"add_ProcessFailed"});
            token->value = 5;
            return S_OK;
        };
        t.AddScriptToExecuteOnDocumentCreated =
            [](ICoreWebView2* object, LPCWSTR script,
               ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
            if (!answers_for(reinterpret_cast<IUnknown*>(handler),
                             IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                             "AddScriptToExecuteOnDocumentCreatedCompletedHandler"))
                return E_NOINTERFACE;
            auto* view = self(object);
            view->m_scripts.push_back(narrow(script));
            // Counted after the push, so the first script is script-1, the same numbering load()
            // uses for its run-script lines.
            const std::string id = "script-" + std::to_string(view->m_scripts.size());
            trace({"AddScriptToExecuteOnDocumentCreated", id, std::to_string(view->m_scripts.back().size())});
            // The completion runs from the dispatch window after this function has returned, when
            // the caller may have dropped its own reference. The task releases this one after the
            // call.
            handler->lpVtbl->AddRef(handler);
            later([handler, id] {
                handler->lpVtbl->Invoke(handler, S_OK, widen(id).c_str());
                handler->lpVtbl->Release(handler);
            });
            return S_OK;
        };
        t.ExecuteScript = [](ICoreWebView2* object, LPCWSTR script,
                             ICoreWebView2ExecuteScriptCompletedHandler* handler) -> HRESULT {
            // The handler is optional here, and answers_for() would refuse a null one, so null
            // skips the check.
            if (handler &&
                !answers_for(reinterpret_cast<IUnknown*>(handler),
                             IID_ICoreWebView2ExecuteScriptCompletedHandler, "ExecuteScriptCompletedHandler"))
                return E_NOINTERFACE;
            const std::string source = narrow(script);
            trace({"ExecuteScript", source});
            // The script is not run, only recorded for the page steps to read through
            // hooks.executed. The handler is told the result was null.
            self(object)->m_executed += source + "\n";
            if (handler) {
                handler->lpVtbl->AddRef(handler);
                later([handler] {
                    handler->lpVtbl->Invoke(handler, S_OK, L"null");
                    handler->lpVtbl->Release(handler);
                });
            }
            return S_OK;
        };
        t.Navigate = [](ICoreWebView2* object, LPCWSTR uri) -> HRESULT {
            // Copied now, because the caller's string need not outlive this call and load() runs
            // later. Until then get_Source still reports the previous address.
            const std::string address = narrow(uri);
            trace({"Navigate", address});
            auto* view = self(object);
            // Keeps the view alive while the task waits in the queue; the task releases it after
            // load().
            add_ref(view);
            later([view, address] {
                view->load(address);
                release(view);
            });
            return S_OK;
        };
        return t;
    }

    // The document, the scripts "run" on it in the order they were added, then each
    // sub-resource it names, one after the other; then the page's own steps.
    void load(const std::string& uri) {
        // Set before the request goes out, so handlers that ask for the source already see the new
        // address, and origin() works for the sub-resources.
        m_source = uri;
        // Released exactly once: by the callback when the request was raised, or in the branch
        // below when no filter matched, since send_request() then drops the callback without
        // calling it.
        add_ref(this);
        const bool ours = send_request(*this, {"GET", uri, {}, {}}, [this, uri](Answer answer) {
            trace(
                {"document", uri, answer_fields(answer), answer.headers, std::to_string(answer.body.size())});
            // The event arguments are null, so handlers must not read them.
            for (auto* handler : m_loading_handlers.handlers)
                handler->lpVtbl->Invoke(handler, this, nullptr);
            for (std::size_t i = 0; i < m_scripts.size(); ++i)
                trace({"run-script", "script-" + std::to_string(i + 1)});
            // An empty body names no sub-resources, and the call goes straight to
            // NavigationCompleted.
            fetch_sub_resources(sub_resources(answer.body, uri), 0);
            release(this);
        });
        // An address no filter covers ends the navigation here: neither ContentLoading nor
        // NavigationCompleted is raised, and the page steps do not start.
        if (!ours) {
            trace({"network", "GET", uri});
            release(this);
        }
    }

    // Requests uris[next] and lets its answer start the next one, so there is never more than one
    // open in this chain. With two addresses it runs with next 0, 1 and 2; at 2 the list is used
    // up and the navigation completes. Answers that come at once nest the calls, one level per
    // address.
    void fetch_sub_resources(std::vector<std::string> uris, std::size_t next) {
        if (next == uris.size()) {
            trace({"NavigationCompleted", m_source});
            for (auto* handler : m_completed_handlers.handlers)
                handler->lpVtbl->Invoke(handler, this, nullptr);
            start_page();
            return;
        }
        const std::string uri = uris[next];
        add_ref(this);
        // Takes its own copy of the list, which has to outlive this call when the answer is
        // deferred. The release comes last because the step before it still uses the view.
        auto go_on = [this, uris, next](Answer answer) {
            trace({"sub-resource", uris[next], answer_fields(answer), answer.headers,
                   std::to_string(answer.body.size())});
            fetch_sub_resources(uris, next + 1);
            release(this);
        };
        // go_on is passed as a copy, so it is still usable when no filter matched. Calling it with
        // an empty answer traces the address, moves on to the next and releases the reference, so
        // a missing resource does not stop the navigation.
        if (!send_request(*this, {"GET", uri, {{"Origin", origin()}}, {}}, go_on)) {
            trace({"network", "GET", uri});
            go_on(Answer{});
        }
    }

    std::string origin() const { return m_source.substr(0, m_source.find('/', m_source.find("://") + 3)); }

    void start_page() {
        if (m_page_started)
            return;
        // Set before the steps start, so a further navigation, even one begun by a step, loads its
        // document without starting them again.
        m_page_started = true;
        PageHooks hooks;
        hooks.window = m_parent;
        // `done` is called in both cases: by the raised request once it is answered, or right here
        // with an empty answer when no filter matched. It is passed on as a copy to remain
        // callable here.
        hooks.fetch = [this](Request request, std::function<void(Answer)> done) {
            if (!send_request(*this, request, done)) {
                trace({"network", request.method, request.uri});
                done(Answer{});
            }
        };
        hooks.post_message = [this](const std::string& json) {
            for (auto* handler : m_message_handlers.handlers) {
                // Each handler gets its own arguments, released as soon as it returns; one that
                // wants them longer has to add a reference.
                auto* args = new MessageArgs;
                args->source = m_source;
                args->json = json;
                handler->lpVtbl->Invoke(handler, this, args);
                MessageArgs::release(args);
            }
        };
        hooks.scripts = [this] {
            std::string all;
            // Joined in the order they were added; the line break keeps a script that ends in a
            // line comment from swallowing the next.
            for (const auto& script : m_scripts)
                all += script + "\n";
            return all;
        };
        // Reads the text at the moment of the call, so scripts executed after the steps began are
        // included.
        hooks.executed = [this] { return m_executed; };
        // The hooks capture the view without a reference, so it has to outlive their use.
        run_page_steps(std::move(hooks));
    }

    HWND m_parent;
    ICoreWebView2Environment* m_environment;
    // Address of the latest load, empty before the first one.
    std::string m_source;
    std::vector<std::string> m_filters;
    std::vector<std::string> m_scripts;
    std::string m_executed;
    bool m_page_started = false;
    Registered<ICoreWebView2WebResourceRequestedEventHandler> m_resource_handlers;
    Registered<ICoreWebView2WebMessageReceivedEventHandler> m_message_handlers;
    Registered<ICoreWebView2ContentLoadingEventHandler> m_loading_handlers;
    Registered<ICoreWebView2NavigationCompletedEventHandler> m_completed_handlers;
};

// Raises WebResourceRequested for an address some filter covers. False means none did, and `done`
// has been neither called nor kept, so the caller must deal with the request itself. After true
// the answer comes through `done`, possibly before this function returns.
bool send_request(WebView& view, Request request, std::function<void(Answer)> done) {
    if (!view.filtered(request.uri))
        return false;
    // Traced before the next line moves the request away.
    trace({"WebResourceRequested", request.method, request.uri});
    auto* args = make_request_args(std::move(request), std::move(done));
    view.raise_request(args);
    // Must follow raise_request(), as only then is it known whether a handler took a deferral. The
    // local reference is released after it, since this call still uses args.
    finish_if_not_deferred(args);
    args->lpVtbl->Release(args);
    return true;
}

ICoreWebView2* make_web_view(HWND parent, ICoreWebView2Environment* environment) {
    return new WebView(parent, environment);
}

} // namespace fake_webview2
