// The Shell's core on GTK 3 + WebKitGTK 4.1 (see shell_impl_linux.h for who owns what):
// the web context with its data folder, the main loop and the hand-off to the main thread.
#include "platform/files/data_folder_mode.h"
#include "platform/os/french_messages.h"
#include "platform/os/render_node.h"
#include "platform/webkitgtk/shell_impl_linux.h"

#include <brambledock/build_settings.h>
#include <thread>

namespace brambledock::platform {
namespace {

std::thread::id g_main_thread_id;

// Cookies, local storage and the cache below the data folder; the store's session cookie
// kept across runs.
WebKitWebsiteDataManager* create_data_manager(const std::filesystem::path& folder) {
    const auto data_dir = folder.string();
    const auto cache_dir = (folder / "cache").string();
    auto* manager = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                    "base-cache-directory", cache_dir.c_str(), nullptr);
    // The store's session cookie comes from another origin than the page's; tracking
    // prevention would drop it.
    webkit_website_data_manager_set_itp_enabled(manager, FALSE);
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
    const auto cookie_file = (folder / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return manager;
}

WebKitSettings* create_settings(const ShellOptions& options) {
    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, options.developer_tools);
    webkit_settings_set_media_playback_requires_user_gesture(settings, !options.autoplay_without_gesture);
    // Without a graphics processor (a virtual display, a remote session) OpenGL would be Mesa's
    // software rasteriser: the page draws sooner and holds far less memory without compositing.
    if (!has_render_node())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

} // namespace

Shell::Impl::~Impl() {
    if (window) {
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_widget_destroy(window);
    }
    if (view)
        g_signal_handlers_disconnect_by_data(view.get(), this);
    release_hanging_scheme_requests();
    view.reset();
    content.reset();
    settings.reset();
    context.reset();
    data_manager.reset();
    if (loop)
        g_main_loop_unref(loop);
}

Shell::Shell(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
}
Shell::~Shell() = default;

Result<std::unique_ptr<Shell>> Shell::create(const ShellOptions& options) {
    if (options.automation && !BRAMBLEDOCK_WEBDRIVER)
        return Error{"automation is not compiled into this build"};
    // Before GTK reads the locale and the web view's processes inherit the environment.
    use_french_messages();
    if (!gtk_init_check(nullptr, nullptr))
        return Error{"cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)"};
    g_main_thread_id = std::this_thread::get_id();

    if (auto prepared = prepare_private_data_folder(options.data_directory); !prepared)
        return Error{prepared.error()};
    // Before the web view's processes start: they inherit the umask, and write the cookie
    // database and local storage with it.
    create_files_privately();

    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->loop = g_main_loop_new(nullptr, FALSE);
    impl->data_manager.reset(create_data_manager(options.data_directory));
    impl->context.reset(webkit_web_context_new_with_website_data_manager(impl->data_manager.get()));
    // navigator.language and the Accept-Language of the page's requests.
    const gchar* const languages[] = {"fr-FR", "fr", nullptr};
    webkit_web_context_set_preferred_languages(impl->context.get(), languages);
    // Document-browser, not document-viewer: the viewer model turns WebKit's disk cache off, and
    // with it the revalidation (If-None-Match, 304) of the store's catalogue at the next start.
    if (options.single_page)
        webkit_web_context_set_cache_model(impl->context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    impl->content.reset(webkit_user_content_manager_new());
    impl->settings.reset(create_settings(options));
    if (options.automation)
        allow_automation(*impl);
    return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

void Shell::on_ready(std::function<void()> ready) {
    m_impl->ready = std::move(ready);
}

int Shell::run() {
    auto* impl = m_impl.get();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* i = static_cast<Impl*>(data);
            if (i->ready)
                i->ready();
            return G_SOURCE_REMOVE;
        },
        impl, nullptr);
    if (!impl->quitting)
        g_main_loop_run(impl->loop);
    return impl->exit_code;
}

void Shell::quit(int exit_code) {
    m_impl->exit_code = exit_code;
    m_impl->quitting = true;
    g_main_loop_quit(m_impl->loop);
}

void Shell::show_error_dialog(const ErrorDialog& dialog) {
    GtkWidget* widget =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", "");
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    auto escape = [](const std::string& text) {
        return std::string(GCharPtr(g_markup_escape_text(text.c_str(), -1)).get());
    };
    const std::string markup = escape(dialog.before_link) + "<a href=\"" + escape(dialog.link) + "\">" +
                               escape(dialog.link) + "</a>" + escape(dialog.after_link);
    gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(widget), markup.c_str());
    gtk_dialog_run(GTK_DIALOG(widget));
    gtk_widget_destroy(widget);
}

void Shell::post_to_main(std::function<void()> task) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool Shell::on_main_thread() {
    return std::this_thread::get_id() == g_main_thread_id;
}

} // namespace brambledock::platform
