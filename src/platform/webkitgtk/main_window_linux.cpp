// The main window on GTK 3: its web view, what the window shows before the page draws, and
// the signals that tie the window's life to the program's (and, under automation, to the
// WebDriver session's).
#include "platform/webkitgtk/script_dialog_linux.h"
#include "platform/webkitgtk/shell_impl_linux.h"

#include <brambledock/build_settings.h>

namespace brambledock::platform {
namespace {

// The context, content manager and automation flag can be set only while the view is being
// constructed, so they are passed here and not through setters later. Returns null if no view
// could be made.
WebKitWebView* create_view(Shell::Impl& impl) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* widget =
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl.context.get(), "user-content-manager",
                     impl.content.get(), "settings", impl.settings.get(), "is-controlled-by-automation",
                     static_cast<gboolean>(impl.options.automation), nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!widget || !WEBKIT_IS_WEB_VIEW(widget))
        return nullptr;
    // A new widget starts with a floating reference, which the first container would otherwise
    // claim. Sinking it here gives the caller a reference of its own, so the view can outlast the
    // window that holds it.
    return WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
}

// The window's own background shows until the web view first draws, the web view's until
// the page has drawn its first frame.
void paint_background(GtkWidget* window, WebKitWebView* view, Colour background) {
    const auto [red, green, blue] = background;
    // GTK wants channels from 0 to 1. Dividing by 255.0, not 255, keeps the fraction: a channel of
    // 51 becomes 0.2 and 255 becomes 1.0.
    const GdkRGBA colour{red / 255.0, green / 255.0, blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &colour);
    // For the channels 51, 102 and 153 this gives "window { background-color: rgb(51,102,153); }".
    // The string from GDK is allocated, and its holder frees it once the text has been copied.
    const std::string css =
        "window { background-color: " + std::string(GCharPtr(gdk_rgba_to_string(&colour)).get()) + "; }";
    GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
    // The style context takes its own reference to the provider, so the local one may go at the
    // end of the function. The rule applies to this window's context alone, not to the whole
    // screen.
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The loader works out the image format from the bytes. Data it can't decode leaves the window
// without this icon and is not reported, so a bad icon doesn't stop the window from opening.
void set_icon(GtkWidget* window, std::span<const std::byte> icon) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    // The image is complete only after a successful close, so both calls must succeed before the
    // pixbuf is used. A failed write skips this close, and the else branch below makes up for it.
    const bool loaded = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(icon.data()),
                                                icon.size(), nullptr) &&
                        gdk_pixbuf_loader_close(loader.get(), nullptr);
    // The pixbuf belongs to the loader. The window takes its own reference before the loader is
    // released.
    if (GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr)
        gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
    else
        gdk_pixbuf_loader_close(loader.get(), nullptr);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    // The other handlers test this pointer before touching the window, so it is cleared first,
    // whatever the reason for the destruction.
    impl->window = nullptr;
    // Closing the only window ends the program normally.
    if (!impl->quitting) {
        // Reached only if no shutdown is under way, so an exit code chosen by an earlier quit is
        // not overwritten with 0.
        impl->exit_code = 0;
        impl->quitting = true;
        g_main_loop_quit(impl->loop);
    }
}

// window.close() in the page or a WebDriver "close window".
void on_view_close(WebKitWebView*, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    // Destroying the window runs on_window_destroyed, which clears the pointer and ends the main
    // loop. A second close request then does nothing.
    if (impl->window)
        gtk_widget_destroy(impl->window);
}

// The window bar follows the page's title, so it names the screen shown; a page without
// a title falls back to the one the window was opened with.
void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    if (!impl->window)
        return;
    const char* title = webkit_web_view_get_title(view);
    gtk_window_set_title(GTK_WINDOW(impl->window), title && *title ? title : impl->window_title.c_str());
}

// Committed means that the page's content has begun to arrive, not that loading has finished. It
// comes with each new page load, so page_loaded can run more than once.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto* impl = static_cast<Shell::Impl*>(data);
    impl->page_committed = true;
    if (impl->page_loaded)
        impl->page_loaded();
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    // Before the first page, a dead web process means the runtime is unusable here.
    if (impl->page_committed || !impl->web_view_failed)
        return;
    impl->web_view_failed(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                              ? "the web process exceeded its memory limit"
                              : "the web process ended before the page was shown");
}

#if BRAMBLEDOCK_WEBDRIVER
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    // The driver drives the main window; a request for a second one gets nothing.
    if (!impl->view)
        return nullptr;
    // The page loads only now, so the driver sees it from its very first frame.
    if (!impl->deferred_uri.empty()) {
        // Clearing the address after the load makes this happen once: a later request returns the
        // view without sending it back to the start page.
        webkit_web_view_load_uri(impl->view.get(), impl->deferred_uri.c_str());
        impl->deferred_uri.clear();
    }
    return impl->view.get();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, impl->options.application_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(impl->options.version_major),
                                        static_cast<guint64>(impl->options.version_minor),
                                        static_cast<guint64>(impl->options.version_patch));
    webkit_automation_session_set_application_info(session, info);
    // The session holds its own reference to the info, so the one made above is released here.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), impl);
}
#endif

} // namespace

void allow_automation([[maybe_unused]] Shell::Impl& impl) {
#if BRAMBLEDOCK_WEBDRIVER
    webkit_web_context_set_automation_allowed(impl.context.get(), TRUE);
    g_signal_connect(impl.context.get(), "automation-started", G_CALLBACK(on_automation_started), &impl);
#endif
}

// The check is on the view, which on_window_destroyed leaves set, so a second call is refused even
// after the window has closed. If creating the view fails, no window exists yet and nothing needs
// undoing.
Result<Ok> Shell::open_main_window(const WindowOptions& options, const std::string& uri) {
    auto* impl = m_impl.get();
    if (impl->view)
        return Error{"the main window is already open"};
    impl->view.reset(create_view(*impl));
    if (!impl->view)
        return Error{"WebKitGTK could not create a web view"};

    impl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Kept because on_title_changed replaces the text in the bar and needs this one for pages
    // without a title.
    impl->window_title = options.title;
    gtk_window_set_title(GTK_WINDOW(impl->window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(impl->window), options.width, options.height);
    gtk_window_set_resizable(GTK_WINDOW(impl->window), TRUE);
    if (options.background)
        paint_background(impl->window, impl->view.get(), *options.background);
    if (!options.icon.empty())
        set_icon(impl->window, options.icon);
    gtk_container_add(GTK_CONTAINER(impl->window), GTK_WIDGET(impl->view.get()));
    // The handlers are connected before any load starts, so no early signal is missed. They hold a
    // bare pointer to impl, which must therefore outlive the window and the view.
    g_signal_connect(impl->window, "destroy", G_CALLBACK(on_window_destroyed), impl);
    g_signal_connect(impl->view.get(), "close", G_CALLBACK(on_view_close), impl);
    g_signal_connect(impl->view.get(), "load-changed", G_CALLBACK(on_load_changed), impl);
    g_signal_connect(impl->view.get(), "notify::title", G_CALLBACK(on_title_changed), impl);
    // Unlike its neighbours, this handler receives the window as its data, not impl.
    g_signal_connect(impl->view.get(), "script-dialog", G_CALLBACK(on_script_dialog), impl->window);
    g_signal_connect(impl->view.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), impl);

    // Under automation the address waits in deferred_uri until on_automation_create_view loads it;
    // the window itself is shown at once.
    if (impl->options.automation)
        impl->deferred_uri = uri;
    else
        webkit_web_view_load_uri(impl->view.get(), uri.c_str());
    gtk_widget_show_all(impl->window);
    // Gives the page the keyboard without a click first.
    gtk_widget_grab_focus(GTK_WIDGET(impl->view.get()));
    return Ok{};
}

// Replaces any earlier callback; an empty one turns the notice off. Set it before open_main_window
// to be sure of hearing about the first page.
void Shell::on_page_loaded(std::function<void()> loaded) {
    m_impl->page_loaded = std::move(loaded);
}

// Also belongs before open_main_window: a web process that dies while no callback is set goes
// unreported.
void Shell::on_web_view_failed(std::function<void(std::string)> failed) {
    m_impl->web_view_failed = std::move(failed);
}

void Shell::load_uri(const std::string& uri) {
    if (m_impl->view)
        webkit_web_view_load_uri(m_impl->view.get(), uri.c_str());
}

// Empty before the window is opened and while no address has been loaded, as under automation
// until the driver asks for the view. The null check matters because a std::string can't be built
// from a null pointer.
std::string Shell::current_uri() const {
    const char* uri = m_impl->view ? webkit_web_view_get_uri(m_impl->view.get()) : nullptr;
    return uri ? uri : "";
}

// Reads the bar itself, so it gives the page's title or the fallback, whichever is showing, and an
// empty string once the window is closed.
std::string Shell::window_title() const {
    const char* title = m_impl->window ? gtk_window_get_title(GTK_WINDOW(m_impl->window)) : nullptr;
    return title ? title : "";
}

} // namespace brambledock::platform
