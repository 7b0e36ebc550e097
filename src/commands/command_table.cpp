/*
 * Holds the fixed list of component commands and derives from it both what the main window may
 * call and what a component may register. Two predicates split the three kinds of access, one for
 * granting and one for registering, and Page alone satisfies both. The permission set is built
 * from the granted names, while a component is checked by searching the table for each of its
 * commands. The table is constant, so these functions share no changing state and need no order of
 * calls.
 */
#include "commands/command_table.h"

#include "bridge/command_name.h"

#include <algorithm>
#include <array>

namespace brambledock::commands {
namespace {

constexpr auto page = Access::Page;
constexpr auto host_only = Access::HostOnly;
constexpr auto library_default = Access::PageLibraryDefault;

// The entries are views of string literals, so views taken from the table stay valid for the whole
// run. to_array counts the entries itself, and a line can be added without touching a size. The
// order of the lines affects neither a grant nor a check. A host_only line still has work to do:
// without the one for `process` `exit`, a component bringing that command would be reported as
// unlisted.
constexpr std::array table = std::to_array<CommandEntry>({
    {"updater", "check", page},
    {"updater", "download", page},
    {"updater", "download_and_install", page},
    {"updater", "install", page},
    {"updater", "skip_version", page},
    {"updater", "feed_status", page},

    {"games", "status", page},
    {"games", "install", page},
    {"games", "resume", page},
    {"games", "update", page},
    {"games", "pause", page},
    {"games", "cancel", page},
    {"games", "launch", page},
    {"games", "verify", page},
    {"games", "uninstall", page},
    {"games", "open_folder", page},
    {"games", "queue", page},
    {"games", "queue_move", page},
    {"games", "retry", page},
    {"games", "settings", page},
    {"games", "set_settings", page},
    {"games", "add_library_folder", page},
    {"games", "remove_library_folder", page},
    {"games", "move_game", page},

    {"play", "status", page},
    {"play", "stop", page},
    {"play", "watch", page},

    {"process", "restart", page},
    {"process", "exit", host_only},

    {"opener", "open_url", page},
    {"opener", "reveal_item_in_dir", page},
    {"opener", "open_path", host_only},

    {"resources", "close", page},

    {"app", "bundle_type", page},
    {"app", "identifier", page},
    {"app", "name", page},
    {"app", "supports_multiple_windows", page},
    {"app", "version", page},
    {"app", "shell_version", page},
    {"app", "register_listener", library_default},
    {"app", "remove_listener", library_default},

    {"event", "emit", library_default},
    {"event", "emit_to", library_default},
    {"event", "listen", library_default},
    {"event", "unlisten", library_default},

    {"image", "from_bytes", library_default},
    {"image", "from_path", library_default},
    {"image", "new", library_default},
    {"image", "rgba", library_default},
    {"image", "size", library_default},

    {"menu", "append", library_default},
    {"menu", "create_default", library_default},
    {"menu", "get", library_default},
    {"menu", "insert", library_default},
    {"menu", "is_checked", library_default},
    {"menu", "is_enabled", library_default},
    {"menu", "items", library_default},
    {"menu", "new", library_default},
    {"menu", "popup", library_default},
    {"menu", "prepend", library_default},
    {"menu", "remove", library_default},
    {"menu", "remove_at", library_default},
    {"menu", "set_accelerator", library_default},
    {"menu", "set_as_app_menu", library_default},
    {"menu", "set_as_help_menu_for_nsapp", library_default},
    {"menu", "set_as_window_menu", library_default},
    {"menu", "set_as_windows_menu_for_nsapp", library_default},
    {"menu", "set_checked", library_default},
    {"menu", "set_enabled", library_default},
    {"menu", "set_icon", library_default},
    {"menu", "set_text", library_default},
    {"menu", "text", library_default},

    {"path", "basename", library_default},
    {"path", "dirname", library_default},
    {"path", "extname", library_default},
    {"path", "is_absolute", library_default},
    {"path", "join", library_default},
    {"path", "normalize", library_default},
    {"path", "resolve", library_default},
    {"path", "resolve_directory", library_default},

    {"tray", "get_by_id", library_default},
    {"tray", "new", library_default},
    {"tray", "remove_by_id", library_default},
    {"tray", "set_icon", library_default},
    {"tray", "set_icon_as_template", library_default},
    {"tray", "set_icon_with_as_template", library_default},
    {"tray", "set_menu", library_default},
    {"tray", "set_show_menu_on_left_click", library_default},
    {"tray", "set_temp_dir_path", library_default},
    {"tray", "set_title", library_default},
    {"tray", "set_tooltip", library_default},
    {"tray", "set_visible", library_default},

    {"webview", "get_all_webviews", library_default},
    {"webview", "internal_toggle_devtools", library_default},
    {"webview", "webview_position", library_default},
    {"webview", "webview_size", library_default},

    {"window", "activity_name", library_default},
    {"window", "available_monitors", library_default},
    {"window", "current_monitor", library_default},
    {"window", "cursor_position", library_default},
    {"window", "get_all_windows", library_default},
    {"window", "inner_position", library_default},
    {"window", "inner_size", library_default},
    {"window", "internal_toggle_maximize", library_default},
    {"window", "is_always_on_top", library_default},
    {"window", "is_closable", library_default},
    {"window", "is_decorated", library_default},
    {"window", "is_enabled", library_default},
    {"window", "is_focused", library_default},
    {"window", "is_fullscreen", library_default},
    {"window", "is_maximizable", library_default},
    {"window", "is_maximized", library_default},
    {"window", "is_minimizable", library_default},
    {"window", "is_minimized", library_default},
    {"window", "is_resizable", library_default},
    {"window", "is_visible", library_default},
    {"window", "monitor_from_point", library_default},
    {"window", "outer_position", library_default},
    {"window", "outer_size", library_default},
    {"window", "primary_monitor", library_default},
    {"window", "scale_factor", library_default},
    {"window", "scene_identifier", library_default},
    {"window", "theme", library_default},
    {"window", "title", library_default},
});

// HostOnly is the kind left out: `opener` `open_path` passes the registration check but gets no
// grant, while `opener` `open_url` gets both.
bool granted(Access access) {
    return access == Access::Page || access == Access::PageLibraryDefault;
}

// PageLibraryDefault is left out because no component here answers those names. A component that
// brought `menu` `popup` would therefore be reported as unlisted, although the table has a line
// for it.
bool registered(Access access) {
    return access == Access::Page || access == Access::HostOnly;
}

} // namespace

// The span points into static storage, so a caller may keep it without owning anything.
std::span<const CommandEntry> command_table() {
    return table;
}

// The names come out in table order, for example "plugin:updater|check" first. Nothing removes
// duplicates, so a line entered twice would give its name twice.
std::vector<std::string> granted_commands() {
    std::vector<std::string> names;
    for (const auto& entry : table)
        if (granted(entry.access))
            names.push_back(bridge::plugin_command_name(entry.component, entry.command));
    return names;
}

// Builds a new set on each call and returns it by value, so a caller can change or move its set
// without affecting another's.
bridge::PermissionSet main_window_permissions() {
    bridge::PermissionSet set;
    // The vector returned by granted_commands() lives until the loop ends, which is why its names
    // can be taken by non-const reference and moved into the set.
    for (auto& name : granted_commands())
        set.grant(std::string(bridge::main_window_label), std::move(name));
    for (const auto* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
        set.allow_url(pattern);
    return set;
}

// Returns full command names rather than a yes or no, so that an error can name the culprit; an
// empty result means the component fits the table. The check goes one way: a table line that the
// component fails to bring is not noticed here.
std::vector<std::string> unlisted_commands(const bridge::Component& component) {
    std::vector<std::string> unlisted;
    for (const auto& command : component.command_names()) {
        // Component, command and access must all match on the same entry. The command alone would
        // not do, since `updater` and `games` both have an `install`, and a name found with
        // PageLibraryDefault access still counts as unlisted.
        const bool listed = std::ranges::any_of(table, [&](const CommandEntry& entry) {
            return entry.component == component.name() && entry.command == command &&
                   registered(entry.access);
        });
        if (!listed)
            unlisted.push_back(bridge::plugin_command_name(component.name(), command));
    }
    return unlisted;
}

} // namespace brambledock::commands
