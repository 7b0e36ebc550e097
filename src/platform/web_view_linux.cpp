// GTK 3 + WebKitGTK 4.1 behind platform/web_view.h.
//
// Ownership: Impl holds one strong reference to each GObject it created (data manager,
// web context, user content manager, settings, web view) and releases them in its
// destructor; the GtkWindow belongs to GTK's toplevel list and is destroyed by the user
// closing it or by Impl's destructor. Everything here runs on the main thread, except
// post_to_main() and the hand-off inside SchemeResponder.
#include "platform/data_folder_mode.h"
#include "platform/glib_owners.h"
#include "platform/paint_marks_script.h"
#include "platform/render_node.h"
#include "platform/web_view.h"

#include <atomic>
#include <brambledock/build_settings.h>
#include <gtk/gtk.h>
#include <list>
#include <map>
#include <thread>
#include <webkit2/webkit2.h>

namespace brambledock::platform {
namespace {

// Set once in Shell::create(). Until then it matches no running thread, so on_main_thread()
// answers false and run_on_main() queues its task.
std::thread::id g_main_thread_id;

// Requests deliberately left unanswered; released when the Shell goes away.
std::vector<WebKitURISchemeRequest*>& hanging_requests() {
    // Each entry carries its own reference, added by leave_unanswered() and dropped in ~Impl. Both
    // happen on the main thread, so there is no lock.
    static std::vector<WebKitURISchemeRequest*> requests;
    return requests;
}

// Blocks until the stream ends. An error ends the loop just as the end of the stream does, so a
// failed read returns the bytes received up to then. A missing stream gives an empty body.
std::string read_all(GInputStream* stream) {
    std::string body;
    if (!stream)
        return body;
    char buffer[16384];
    for (;;) {
        const gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (got <= 0)
            break;
        // Appends by length, so zero bytes inside a binary body are kept.
        body.append(buffer, static_cast<std::size_t>(got));
    }
    return body;
}

HttpHeaders copy_headers(SoupMessageHeaders* headers) {
    HttpHeaders out;
    if (!headers)
        return out;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            // The strings belong to the header list, so they are copied into the pair here.
            static_cast<HttpHeaders*>(data)->emplace_back(name, value);
        },
        &out);
    return out;
}

// Turns a script value into text for two callers. Messages pass as_json = false and get a string
// as it is, so "hi" arrives as hi; evaluate_script() passes true and gets it with its quotes. A
// value with no JSON form, such as undefined, becomes "null".
std::string js_value_text(JSCValue* value, bool as_json) {
    if (!value)
        return "null";
    const GCharPtr text((!as_json && jsc_value_is_string(value)) ? jsc_value_to_string(value)
                                                                 : jsc_value_to_json(value, 0));
    return text ? text.get() : "null";
}

} // namespace

// ---------------------------------------------------------------------------------------
// SchemeResponder

namespace {
void finish_with(WebKitURISchemeRequest* request, SchemeResponse& response);
// Declared ahead because State's destructor calls it before its definition.
void finish_with_error(WebKitURISchemeRequest* request, const std::string& message);
} // namespace

// Shared by every copy of one responder; the last copy to go releases the request, and
// finishes it with an error if nobody answered.
struct SchemeResponder::State {
    WebKitURISchemeRequest* request; // strong reference, released on the main thread
    // Atomic because copies on different threads may race to answer.
    std::atomic<bool> answered{false};

    explicit State(WebKitURISchemeRequest* r) : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
    ~State() {
        // Captures the request pointer and the flag by value, not `this`: when the last copy goes
        // on a worker thread, the task runs after this State is gone. The reference taken in the
        // constructor travels with the task, which keeps the request alive until the unref.
        Shell::run_on_main([r = request, unanswered = !answered.load()] {
            if (unanswered)
                finish_with_error(r, "request dropped without an answer");
            g_object_unref(r);
        });
    }

    // True for the first caller only.
    bool claim() { return !answered.exchange(true); }
};

namespace {

// Takes the body over without copying it: the stream WebKit reads owns it from here on.
void finish_with(WebKitURISchemeRequest* request, SchemeResponse& response) {
    // Read before the body is moved from, as the response needs the length further down.
    const auto size = response.body.size();
    // Kept on the heap so that the bytes stay in place while WebKit reads them, which can be after
    // this function returns. The free function deletes the string with the last reference to the
    // GBytes.
    auto* body = new std::string(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    // The stream holds its own reference to the bytes, so dropping this one does not free the
    // body.
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        // Appends rather than replaces, so a name given twice, such as Set-Cookie, is sent as two
        // fields.
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        // WebKit takes the document's type from here, not from the header list.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

// Ends the request at network level with `message` as the error text, so there is no HTTP status
// for the page to read. The GError is freed here after the call.
void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
    GErrorPtr error(
        g_error_new_literal(g_quark_from_static_string("brambledock-scheme"), 1, message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

} // namespace

SchemeResponder::SchemeResponder(std::shared_ptr<State> state) : m_state(std::move(state)) {
}

// Answers given on the main thread go out at once; others are handed over to it.
void SchemeResponder::respond(SchemeResponse response) const {
    // The claim is made on the calling thread, before anything is queued. The order of the calls
    // therefore decides which answer wins, not the order in which the main thread gets to them.
    if (!m_state || !m_state->claim())
        return;
    // The captured State keeps the request referenced until the answer has gone out. The lambda is
    // mutable because finish_with() moves the body out of its captured response.
    Shell::run_on_main([state = m_state, response = std::move(response)]() mutable {
        finish_with(state->request, response);
    });
}

void SchemeResponder::fail(std::string message) const {
    if (!m_state || !m_state->claim())
        return;
    Shell::run_on_main(
        [state = m_state, message = std::move(message)] { finish_with_error(state->request, message); });
}

void SchemeResponder::leave_unanswered() const {
    if (!m_state || !m_state->claim())
        return;
    // The claim keeps State's destructor from reporting an error, but that destructor still drops
    // its own reference. The extra one taken here is what keeps the request open until ~Impl.
    Shell::post_to_main([state = m_state] {
        hanging_requests().push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(state->request)));
    });
}

// ---------------------------------------------------------------------------------------
// Shell

struct Shell::Impl {
    // A copy, since open_main_window() and the automation callbacks read it after create() has
    // returned.
    ShellOptions options;
    // The title given to open_main_window(), kept as the fallback for pages without one.
    std::string window_title;
    GMainLoop* loop = nullptr;
    int exit_code = 0;
    // Set by quit() or by the window closing, whichever comes first. It keeps a later window close
    // from resetting the exit code, and keeps run() from entering a loop that was already told to
    // stop.
    bool quitting = false;

    GObjectPtr<WebKitWebsiteDataManager> data_manager;
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> content;
    GObjectPtr<WebKitSettings> settings;
    GObjectPtr<WebKitWebView> view; // sunk reference; the window holds another
    GtkWidget* window = nullptr;    // owned by GTK's toplevel list

    // Stable addresses: WebKit keeps raw pointers to these as callback data.
    std::list<SchemeHandler> schemes;
    // Bindings made in add_message_handler() point at these values; a map does not move its
    // entries when others are added.
    std::map<std::string, MessageHandler> message_handlers;
    std::function<void()> ready;
    std::function<void()> page_loaded;
    std::function<void(std::string)> web_view_failed;
    // Set at the first committed page and never cleared. From then on the end of a web process is
    // no longer reported through web_view_failed.
    bool page_committed = false;
    // Under automation the first page waits for the driver's session.
    std::string deferred_uri;

    // Tears down from the outside in: window, signal handlers, waiting requests, then the WebKit
    // objects. The handler lists are members, so they are destroyed after this body and outlive
    // the objects that hold pointers to them.
    ~Impl() {
        if (window) {
            // Disconnected first, so that destroying the window does not run on_window_destroyed()
            // on an Impl that is going away.
            g_signal_handlers_disconnect_by_data(window, this);
            gtk_widget_destroy(window);
        }
        if (view)
            g_signal_handlers_disconnect_by_data(view.get(), this);
        // Drops the references taken by leave_unanswered(), while the view and the context still
        // exist.
        for (auto* request : hanging_requests())
            g_object_unref(request);
        hanging_requests().clear();
        view.reset();
        content.reset();
        settings.reset();
        context.reset();
        data_manager.reset();
        if (loop)
            g_main_loop_unref(loop);
    }

    // Joins the context, content manager and settings prepared earlier into one view. Returns null
    // when WebKit gives no view, which open_main_window() turns into an error.
    WebKitWebView* create_view() {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        auto* widget =
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                         content.get(), "settings", settings.get(), "is-controlled-by-automation",
                         static_cast<gboolean>(options.automation), nullptr);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (!widget || !WEBKIT_IS_WEB_VIEW(widget))
            return nullptr;
        // A new widget starts with a floating reference. Sinking it makes it ours, so the view
        // survives the destruction of the window that contains it.
        return WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
    }

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
        // `data` is the handler's address in Impl::schemes, handed to WebKit by register_scheme().
        auto& handler = *static_cast<SchemeHandler*>(data);
        SchemeRequest copy;
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        copy.method = method ? method : "GET";
        copy.uri = webkit_uri_scheme_request_get_uri(request);
        copy.headers = copy_headers(webkit_uri_scheme_request_get_http_headers(request));
        // The body stream comes with a reference of its own, which GObjectPtr releases. It is read
        // to the end before the handler runs, so a handler on another thread needs no WebKit
        // object.
        GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
        copy.body = read_all(body.get());
        // From here the responder's State owns the request. If the handler keeps no copy and gives
        // no answer, the request ends with an error when this call is over.
        handler(std::move(copy), SchemeResponder(std::make_shared<SchemeResponder::State>(request)));
    }

    static void on_window_destroyed(GtkWidget*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        // Cleared first, so that ~Impl and the title functions do not touch a destroyed widget.
        impl->window = nullptr;
        // Closing the only window ends the program normally.
        if (!impl->quitting) {
            // After quit(3) the flag is already set, so a window closed later leaves the exit code
            // at 3.
            impl->exit_code = 0;
            impl->quitting = true;
            g_main_loop_quit(impl->loop);
        }
    }

    // window.close() in the page or a WebDriver "close window".
    static void on_view_close(WebKitWebView*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        if (impl->window)
            gtk_widget_destroy(impl->window);
    }

    // The window bar follows the page's title, so it names the screen shown; a page without
    // a title falls back to the one the window was opened with.
    static void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        if (!impl->window)
            return;
        const char* title = webkit_web_view_get_title(view);
        // An empty title counts as none, the same as a null one.
        gtk_window_set_title(GTK_WINDOW(impl->window), title && *title ? title : impl->window_title.c_str());
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // A load passes through several events; the commit is the one where the new page replaces
        // the old, so page_loaded runs once for each page.
        if (event != WEBKIT_LOAD_COMMITTED)
            return;
        auto* impl = static_cast<Impl*>(data);
        impl->page_committed = true;
        if (impl->page_loaded)
            impl->page_loaded();
    }

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        // Before the first page, a dead web process means the runtime is unusable here.
        if (impl->page_committed || !impl->web_view_failed)
            return;
        impl->web_view_failed(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                  ? "the web process exceeded its memory limit"
                                  : "the web process ended before the page was shown");
    }

#if BRAMBLEDOCK_WEBDRIVER
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        // The driver drives the main window; a request for a second one gets nothing.
        if (!impl->view)
            return nullptr;
        // The page loads only now, so the driver sees it from its very first frame.
        if (!impl->deferred_uri.empty()) {
            // Loads the address that open_main_window() put aside. It is cleared afterwards, so a
            // second request for a view returns the same view without reloading the page.
            webkit_web_view_load_uri(impl->view.get(), impl->deferred_uri.c_str());
            impl->deferred_uri.clear();
        }
        return impl->view.get();
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, impl->options.application_name.c_str());
        webkit_application_info_set_version(info, static_cast<guint64>(impl->options.version_major),
                                            static_cast<guint64>(impl->options.version_minor),
                                            static_cast<guint64>(impl->options.version_patch));
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // The session asks for its view through this signal; without a handler the driver would
        // have no page to drive.
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), impl);
    }
#endif
};

Shell::Shell(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
}
Shell::~Shell() = default;

Result<std::unique_ptr<Shell>> Shell::create(const ShellOptions& options) {
    // Checked before GTK starts, so the refusal does not depend on a display.
    if (options.automation && !BRAMBLEDOCK_WEBDRIVER)
        return Error{"automation is not compiled into this build"};
    if (!gtk_init_check(nullptr, nullptr))
        return Error{"cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)"};
    // Makes the calling thread the main thread for run_on_main(), so create() must be called on
    // the thread that will call run().
    g_main_thread_id = std::this_thread::get_id();

    // The folder must be ready before the data manager below is pointed at it.
    if (auto prepared = prepare_private_data_folder(options.data_directory); !prepared)
        return Error{prepared.error()};
    // Before the web view's processes start: they inherit the umask, and write the cookie
    // database and local storage with it.
    create_files_privately();

    auto impl = std::make_unique<Impl>();
    impl->options = options;
    // A null context means GLib's default one, the same that post_to_main() adds its tasks to.
    impl->loop = g_main_loop_new(nullptr, FALSE);

    const auto data_dir = options.data_directory.string();
    const auto cache_dir = (options.data_directory / "cache").string();
    impl->data_manager.reset(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    // The store's session cookie comes from another origin than the page's; tracking
    // prevention would drop it.
    webkit_website_data_manager_set_itp_enabled(impl->data_manager.get(), FALSE);
    // Borrowed from the data manager, so it is not released here.
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(impl->data_manager.get());
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
    const auto cookie_file = (options.data_directory / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    // The context takes its storage from the data manager, so pages opened in it share the cookies
    // and folders set up above.
    impl->context.reset(webkit_web_context_new_with_website_data_manager(impl->data_manager.get()));
    // Document-browser, not document-viewer: the viewer model turns WebKit's disk cache off, and
    // with it the revalidation (If-None-Match, 304) of the store's catalogue at the next start.
    if (options.single_page)
        webkit_web_context_set_cache_model(impl->context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    impl->content.reset(webkit_user_content_manager_new());
    impl->settings.reset(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(impl->settings.get(), options.developer_tools);
    // The option says when playback may start alone, WebKit's setting when a gesture is needed;
    // hence the negation.
    webkit_settings_set_media_playback_requires_user_gesture(impl->settings.get(),
                                                             !options.autoplay_without_gesture);
    // Without a graphics processor (a virtual display, a remote session) OpenGL would be Mesa's
    // software rasteriser: the page draws sooner and holds far less memory without compositing.
    if (!has_render_node())
        webkit_settings_set_hardware_acceleration_policy(impl->settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

#if BRAMBLEDOCK_WEBDRIVER
    if (options.automation) {
        webkit_web_context_set_automation_allowed(impl->context.get(), TRUE);
        // The pointer stays valid although `impl` is moved into the Shell below: moving a
        // unique_ptr leaves the Impl at its address.
        g_signal_connect(impl->context.get(), "automation-started", G_CALLBACK(Impl::on_automation_started),
                         impl.get());
    }
#endif
    return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

void Shell::register_scheme(const std::string& name, SchemeHandler handler) {
    // Stored before registering, because WebKit gets the address of the stored handler. No destroy
    // function is passed, as the list remains the owner.
    auto& stored = m_impl->schemes.emplace_back(std::move(handler));
    webkit_web_context_register_uri_scheme(m_impl->context.get(), name.c_str(), Impl::on_scheme_request,
                                           &stored, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_impl->context.get());
    // Secure lets pages of this scheme count as a secure origin; CORS-enabled lets pages of other
    // origins send it cross-origin requests, subject to the usual CORS headers.
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

Result<Ok> Shell::add_user_script(const UserScript& script) {
    if (script.allowed_urls.empty())
        return Error{"a user script needs at least one allowed address pattern"};
    // Borrows the pattern strings from `script`, which outlives the call that reads them.
    std::vector<const char*> allow;
    for (const auto& pattern : script.allowed_urls)
        allow.push_back(pattern.c_str());
    // WebKit finds the end of the list by this null pointer.
    allow.push_back(nullptr);
    WebKitUserScript* user_script =
        webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
    webkit_user_content_manager_add_script(m_impl->content.get(), user_script);
    // The content manager holds its own reference, so only the one from creation is dropped.
    webkit_user_script_unref(user_script);
    return Ok{};
}

Result<Ok> Shell::add_message_handler(const std::string& name, MessageHandler handler) {
    // Checked first, because storing under a used name would replace a handler that an earlier
    // binding still points at.
    if (m_impl->message_handlers.contains(name))
        return Error{"a message handler named " + name + " already exists"};
    if (!webkit_user_content_manager_register_script_message_handler(m_impl->content.get(), name.c_str()))
        return Error{"cannot register the message handler " + name};
    auto& stored = m_impl->message_handlers[name] = std::move(handler);
    // GObject passes one pointer to a callback, so the two needed are joined here.
    struct Binding {
        Impl* impl;
        MessageHandler* handler;
    };
    auto* binding = new Binding{m_impl.get(), &stored};
    // The signal's detail selects the handler: for "ipc" it is "script-message-received::ipc", so
    // messages for other names do not arrive here.
    const std::string signal = "script-message-received::" + name;
    g_signal_connect_data(
        m_impl->content.get(), signal.c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
            auto* b = static_cast<Binding*>(data);
            JSCValue* value = webkit_javascript_result_get_js_value(result);
            // Asked at each message and not stored, because the page may have changed since the
            // handler was added. Without a view or an address the handler gets an empty string.
            const char* uri = b->impl->view ? webkit_web_view_get_uri(b->impl->view.get()) : nullptr;
            (*b->handler)(js_value_text(value, false), uri ? uri : "");
        }),
        binding, [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags{});
    return Ok{};
}

Result<Ok> Shell::report_paint_marks(const std::vector<std::string>& allowed_urls,
                                     std::function<void(const std::string&)> reached) {
    // The handler goes in before the script that posts to it. A second call stops here with an
    // error, because the handler's name is already taken. The page address that comes with each
    // message is dropped.
    if (auto added = add_message_handler(
            paint_marks_handler,
            [reached = std::move(reached)](std::string mark, std::string) { reached(mark); });
        !added)
        return added;
    return add_user_script({paint_marks_script, allowed_urls});
}

void Shell::on_page_loaded(std::function<void()> loaded) {
    // Holds one callback: a later call replaces the earlier one. The same goes for the two setters
    // below.
    m_impl->page_loaded = std::move(loaded);
}

void Shell::on_ready(std::function<void()> ready) {
    m_impl->ready = std::move(ready);
}

void Shell::on_web_view_failed(std::function<void(std::string)> failed) {
    m_impl->web_view_failed = std::move(failed);
}

// Builds the view first and the window around it, connects the signals and only then starts
// loading, so that no load event or early end of the web process is missed. The schemes, scripts
// and handlers must already be registered.
Result<Ok> Shell::open_main_window(const WindowOptions& options, const std::string& uri) {
    auto* impl = m_impl.get();
    // The view is kept after its window is closed, so this also refuses a second window later in
    // the run.
    if (impl->view)
        return Error{"the main window is already open"};
    impl->view.reset(impl->create_view());
    if (!impl->view)
        return Error{"WebKitGTK could not create a web view"};

    impl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    impl->window_title = options.title;
    gtk_window_set_title(GTK_WINDOW(impl->window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(impl->window), options.width, options.height);
    gtk_window_set_resizable(GTK_WINDOW(impl->window), TRUE);
    if (options.background) {
        // The window's own background shows until the web view first draws, the web view's
        // until the page has drawn its first frame.
        const auto [red, green, blue] = *options.background;
        // GdkRGBA wants 0 to 1 where Colour has 0 to 255: 51 becomes 0.2 and 255 becomes 1.0. The
        // alpha is fixed at 1 because a Colour is opaque.
        const GdkRGBA colour{red / 255.0, green / 255.0, blue / 255.0, 1.0};
        webkit_web_view_set_background_color(impl->view.get(), &colour);
        // For the colour 51, 102, 153 the rule reads "window { background-color: rgb(51,102,153);
        // }".
        const std::string css =
            "window { background-color: " + std::string(GCharPtr(gdk_rgba_to_string(&colour)).get()) + "; }";
        GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
        gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
        // Added to this window's own style context, so other windows, such as the error dialog,
        // keep their theme colours.
        gtk_style_context_add_provider(gtk_widget_get_style_context(impl->window),
                                       GTK_STYLE_PROVIDER(provider.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    if (!options.icon.empty()) {
        GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
        // Closing is part of decoding: it tells the loader that the data is complete, and it can
        // still fail on a truncated image.
        const bool loaded =
            gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(options.icon.data()),
                                    options.icon.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader.get(), nullptr);
        // The loader owns the pixbuf and the window takes its own reference. An image that cannot
        // be decoded leaves the window without an icon but does not fail the opening.
        if (GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr)
            gtk_window_set_icon(GTK_WINDOW(impl->window), pixbuf);
        else
            gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
    // The window takes a second reference to the view, next to the one held by Impl.
    gtk_container_add(GTK_CONTAINER(impl->window), GTK_WIDGET(impl->view.get()));
    g_signal_connect(impl->window, "destroy", G_CALLBACK(Impl::on_window_destroyed), impl);
    g_signal_connect(impl->view.get(), "close", G_CALLBACK(Impl::on_view_close), impl);
    g_signal_connect(impl->view.get(), "load-changed", G_CALLBACK(Impl::on_load_changed), impl);
    g_signal_connect(impl->view.get(), "notify::title", G_CALLBACK(Impl::on_title_changed), impl);
    g_signal_connect(impl->view.get(), "web-process-terminated", G_CALLBACK(Impl::on_web_process_terminated),
                     impl);

    // With automation on, nothing is loaded until the driver's session asks for a view in
    // on_automation_create_view().
    if (impl->options.automation)
        impl->deferred_uri = uri;
    else
        webkit_web_view_load_uri(impl->view.get(), uri.c_str());
    gtk_widget_show_all(impl->window);
    // Sends keyboard input to the page from the start, without a click.
    gtk_widget_grab_focus(GTK_WIDGET(impl->view.get()));
    return Ok{};
}

void Shell::load_uri(const std::string& uri) {
    // Does nothing before open_main_window() has created the view.
    if (m_impl->view)
        webkit_web_view_load_uri(m_impl->view.get(), uri.c_str());
}

std::string Shell::current_uri() const {
    // WebKit has no address before the first load, so null becomes an empty string.
    const char* uri = m_impl->view ? webkit_web_view_get_uri(m_impl->view.get()) : nullptr;
    return uri ? uri : "";
}

std::string Shell::window_title() const {
    const char* title = m_impl->window ? gtk_window_get_title(GTK_WINDOW(m_impl->window)) : nullptr;
    return title ? title : "";
}

void Shell::evaluate_script(const std::string& source, std::function<void(Result<std::string>)> done) {
    // Without a view `done` runs before this function returns; otherwise it runs later from the
    // event loop. Callers must cope with both.
    if (!m_impl->view) {
        if (done)
            done(Error{"no web view"});
        return;
    }
    // The callback moves to the heap because the script finishes after this function has returned.
    // It stays null when the caller wants no result.
    auto* pending = done ? new std::function<void(Result<std::string>)>(std::move(done)) : nullptr;
    webkit_web_view_evaluate_javascript(
        m_impl->view.get(), source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            // Takes ownership at once, so the callback is freed on each path below.
            std::unique_ptr<std::function<void(Result<std::string>)>> callback(
                static_cast<std::function<void(Result<std::string>)>*>(data));
            GError* raw_error = nullptr;
            // Called even when nobody waits for the result, since it hands over the value and the
            // error that have to be released.
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error);
            GErrorPtr error(raw_error);
            GObjectPtr<JSCValue> owned(value);
            if (!callback)
                return;
            if (error)
                (*callback)(Error{std::string(error->message)});
            else
                (*callback)(js_value_text(value, true));
        },
        pending);
}

int Shell::run() {
    auto* impl = m_impl.get();
    // Queued instead of called, so that `ready` runs inside the loop and a quit() made there
    // really stops it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* i = static_cast<Impl*>(data);
            if (i->ready)
                i->ready();
            return G_SOURCE_REMOVE;
        },
        impl, nullptr);
    // A quit() made before the loop runs would be lost, as GLib forgets it when the loop starts.
    // The flag remembers it, and run() returns the code straight away.
    if (!impl->quitting)
        g_main_loop_run(impl->loop);
    return impl->exit_code;
}

void Shell::quit(int exit_code) {
    // The code and the flag are set before the loop is stopped, so run() returns this code even if
    // the window is destroyed afterwards.
    m_impl->exit_code = exit_code;
    m_impl->quitting = true;
    g_main_loop_quit(m_impl->loop);
}

void Shell::show_error_dialog(const ErrorDialog& dialog) {
    // Created with an empty text because the real one, set below, contains markup for the link.
    GtkWidget* widget =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", "");
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    // The texts are plain, so "a < b" must become "a &lt; b" or GTK would read it as markup.
    auto escape = [](const std::string& text) {
        return std::string(GCharPtr(g_markup_escape_text(text.c_str(), -1)).get());
    };
    const std::string markup = escape(dialog.before_link) + "<a href=\"" + escape(dialog.link) + "\">" +
                               escape(dialog.link) + "</a>" + escape(dialog.after_link);
    gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(widget), markup.c_str());
    // Runs a nested event loop of its own, so the dialog works before run() has been called.
    gtk_dialog_run(GTK_DIALOG(widget));
    gtk_widget_destroy(widget);
}

void Shell::post_to_main(std::function<void()> task) {
    // May be called from any thread and adds the task to the default context. Default priority
    // puts it ahead of ordinary idle work, and tasks of equal priority run in the order they were
    // added.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Takes the source away after one run. GLib then calls the function below, which
            // deletes the task and with it whatever it captured, on the main thread.
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// On the main thread the task is finished when this returns, and it may overtake tasks queued
// earlier. From other threads it returns before the task has necessarily run.
void Shell::run_on_main(std::function<void()> task) {
    if (on_main_thread())
        task();
    else
        post_to_main(std::move(task));
}

bool Shell::on_main_thread() {
    return std::this_thread::get_id() == g_main_thread_id;
}

} // namespace brambledock::platform
