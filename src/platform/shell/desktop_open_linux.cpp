/*
 * Opens addresses, files and folders through the desktop's own services, trying several in turn
 * where one may be absent. Paths first pass through file_uri(), which rejects missing ones, so
 * later failures concern the desktop and not the path. Opening a folder falls from the portal to
 * the default program to xdg-open, while revealing items falls back from the D-Bus file manager to
 * opening the parent folder. The D-Bus calls block the calling thread, within a time limit.
 */
#include "platform/os/glib_owners.h"
#include "platform/shell/desktop_open.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <unistd.h>

namespace brambledock::platform {

namespace {

Result<std::string> file_uri(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return Error{path.string() + ": no such file or directory"};
    GError* raw = nullptr;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
    GErrorPtr failure(raw);
    if (!uri)
        return Error{path.string() + ": " + (failure ? failure->message : "not a valid file name")};
    return std::string(uri.get());
}

// OpenDirectory of the desktop portal, which hands the folder to the file manager the user
// chose (also from a sandbox); false when no portal answers.
bool open_through_portal(const std::filesystem::path& folder) {
    // O_PATH gets a handle on the folder without opening it for reading. O_DIRECTORY makes a plain
    // file fail here, so the caller moves on to its next method.
    const int descriptor = open(folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY);
    if (descriptor < 0)
        return false;
    // The list takes the descriptor over and closes it when released, so no return below needs a
    // close().
    const GObjectPtr<GUnixFDList> descriptors(g_unix_fd_list_new_from_array(&descriptor, 1));
    GError* raw = nullptr;
    const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr bus_failure(raw);
    if (!bus)
        return false;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    raw = nullptr;
    // The 0 in the arguments is the position of the folder's descriptor in the list sent along.
    // g_variant_new() uses up the options builder, so it needs no clearing. A reply means the
    // portal took the request, not that a window is already open.
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.OpenURI", "OpenDirectory", g_variant_new("(sha{sv})", "", 0, &options),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 5000, descriptors.get(), nullptr, nullptr, &raw);
    GErrorPtr call_failure(raw);
    if (!reply)
        return false;
    g_variant_unref(reply);
    return true;
}

bool open_with_default_program(const std::string& uri) {
    GError* raw = nullptr;
    const gboolean opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw);
    GErrorPtr failure(raw);
    return opened;
}

bool open_with_xdg_open(const std::filesystem::path& folder) {
    GCharPtr program(g_find_program_in_path("xdg-open"));
    if (!program)
        return false;
    // The folder is passed as one argument without a shell, so spaces and quotes in its name need
    // no escaping.
    gchar* argv[] = {program.get(), const_cast<gchar*>(folder.c_str()), nullptr};
    GError* raw = nullptr;
    // Not waited for: xdg-open may stay as long as the program it started.
    const gboolean started =
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &raw);
    GErrorPtr failure(raw);
    return started;
}

} // namespace

Result<Ok> open_folder_in_file_manager(const std::filesystem::path& folder) {
    auto uri = file_uri(folder);
    if (!uri)
        return Error{uri.error()};
    // Stops at the first method that reports success, so the folder is not opened twice.
    if (open_through_portal(folder) || open_with_default_program(*uri) || open_with_xdg_open(folder))
        return Ok{};
    return Error{"aucun gestionnaire de fichiers n’est installé pour l’ouvrir (" + folder.string() + ")"};
}

Result<Ok> open_uri_with_default_handler(const std::string& uri) {
    GError* raw = nullptr;
    const gboolean shown = gtk_show_uri_on_window(nullptr, uri.c_str(), GDK_CURRENT_TIME, &raw);
    GErrorPtr failure(raw);
    if (!shown)
        return Error{"cannot open " + uri + ": " + (failure ? failure->message : "no program for it")};
    return Ok{};
}

Result<Ok> open_path_with_default_handler(const std::filesystem::path& path) {
    auto uri = file_uri(path);
    if (!uri)
        return Error{uri.error()};
    return open_uri_with_default_handler(*uri);
}

Result<Ok> reveal_in_file_manager(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty())
        return Error{"nothing to reveal"};
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& path : paths) {
        auto uri = file_uri(path);
        if (!uri) {
            // The builder still owns the addresses gathered so far, as nothing has consumed it
            // yet.
            g_variant_builder_clear(&uris);
            return Error{uri.error()};
        }
        g_variant_builder_add(&uris, "s", uri->c_str());
    }
    GError* raw = nullptr;
    const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr bus_failure(raw);
    if (bus) {
        raw = nullptr;
        // Building the arguments empties the uris builder whether or not the call succeeds. That
        // is why it is cleared by hand only in the branch without a bus.
        GVariant* reply = g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw);
        GErrorPtr call_failure(raw);
        if (reply) {
            g_variant_unref(reply);
            return Ok{};
        }
    } else {
        g_variant_builder_clear(&uris);
    }
    // No file manager answers on the bus: show the folder instead.
    return open_path_with_default_handler(paths.front().parent_path());
}

} // namespace brambledock::platform
