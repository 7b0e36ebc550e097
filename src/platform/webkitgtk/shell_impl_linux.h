// Shell::Impl on GTK 3 + WebKitGTK 4.1, shared by the files that implement Shell on Linux
// (web_view_linux.cpp: the web context and the loop; main_window_linux.cpp: the window;
// scheme_request_linux.cpp: private schemes; page_scripts_linux.cpp: scripts and messages).
//
// Ownership: Impl holds one strong reference to each GObject it created (data manager,
// web context, user content manager, settings, web view) and releases them in its
// destructor; the GtkWindow belongs to GTK's toplevel list and is destroyed by the user
// closing it or by Impl's destructor. Everything here runs on the main thread, except
// post_to_main() and answers handed over by SchemeResponder (see scheme_answer.h).
#pragma once

#include "platform/os/glib_owners.h"
#include "platform/ui/web_view.h"

#include <functional>
#include <gtk/gtk.h>
#include <list>
#include <map>
#include <string>
#include <webkit2/webkit2.h>

namespace brambledock::platform {

struct Shell::Impl {
    ShellOptions options;
    std::string window_title;
    GMainLoop* loop = nullptr;
    int exit_code = 0;
    bool quitting = false;

    GObjectPtr<WebKitWebsiteDataManager> data_manager;
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> content;
    GObjectPtr<WebKitSettings> settings;
    GObjectPtr<WebKitWebView> view; // sunk reference; the window holds another
    GtkWidget* window = nullptr;    // owned by GTK's toplevel list

    // Stable addresses: WebKit keeps raw pointers to these as callback data.
    std::list<SchemeHandler> schemes;
    std::map<std::string, MessageHandler> message_handlers;
    std::function<void()> ready;
    std::function<void()> page_loaded;
    std::function<void(std::string)> web_view_failed;
    bool page_committed = false;
    // Under automation the first page waits for the driver's session.
    std::string deferred_uri;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();
};

// Lets a WebDriver session start and drive the main window (main_window_linux.cpp).
void allow_automation(Shell::Impl& impl);

// Ends the requests left unanswered on purpose (scheme_request_linux.cpp).
void release_hanging_scheme_requests();

} // namespace brambledock::platform
