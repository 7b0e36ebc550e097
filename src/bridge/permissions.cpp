#include "bridge/permissions.h"

#include "bridge/command_name.h"

#include <initializer_list>

namespace brambledock::bridge {

bool glob_matches(std::string_view pattern, std::string_view text) {
    // Iterative wildcard matching with backtracking to the last star: linear in practice
    // and no recursion depth to worry about.
    std::size_t p = 0;
    std::size_t t = 0;
    // npos means no star has been met yet. Afterwards star is the place of the latest star in the
    // pattern, and star_text is where the text behind that star's run begins.
    std::size_t star = std::string_view::npos;
    std::size_t star_text = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, so a star in the pattern is a wildcard
        // even when the text has a star at that place.
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for an empty run; the text position does not move.
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest star takes one more character and matching restarts behind
            // it. With a*b*c and a--b--c, the first star grows over the two dashes until b
            // matches. Earlier stars need no second try, because the latest one can absorb
            // whatever they would have.
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern must be stars, which match nothing. This
    // is why * matches an empty text, while a*b*c fails on a--c--b with its c left over.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

void PermissionSet::grant(std::string window, std::string command) {
    // Granting the same pair twice leaves one entry, so it does not raise the count.
    m_grants.emplace(std::move(window), std::move(command));
}

bool PermissionSet::allows(std::string_view window, std::string_view command) const {
    // Both parts are compared exactly; a star in a granted command name would not act as a
    // wildcard.
    return m_grants.contains(std::pair<std::string, std::string>(window, command));
}

std::size_t PermissionSet::grant_count(std::string_view window) const {
    std::size_t count = 0;
    for (const auto& [granted_window, command] : m_grants)
        count += granted_window == window ? 1 : 0;
    return count;
}

bool PermissionSet::url_allowed(std::string_view url) const {
    // One matching pattern is enough, and an empty list allows no URL.
    for (const auto& pattern : m_url_patterns)
        if (glob_matches(pattern, url))
            return true;
    return false;
}

PermissionSet main_window_permissions() {
    PermissionSet set;
    const auto grant_all = [&](std::string_view component, std::initializer_list<std::string_view> commands) {
        for (const auto command : commands)
            set.grant(std::string(main_window_label), plugin_command_name(component, command));
    };
    grant_all("updater", {"check", "download", "download_and_install", "install"});
    grant_all("games",
              {"status", "install", "resume", "update", "pause", "cancel", "launch", "verify", "uninstall",
               "open_folder", "queue", "queue_move", "retry", "settings", "set_settings"});
    grant_all("play", {"status", "stop", "watch"});
    grant_all("process", {"restart"});
    grant_all("opener", {"open_url", "reveal_item_in_dir"});
    grant_all("resources", {"close"});
    grant_all("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                      "supports_multiple_windows", "version", "shell_version"});
    grant_all("event", {"emit", "emit_to", "listen", "unlisten"});
    grant_all("image", {"from_bytes", "from_path", "new", "rgba", "size"});
    grant_all("menu", {"append",
                       "create_default",
                       "get",
                       "insert",
                       "is_checked",
                       "is_enabled",
                       "items",
                       "new",
                       "popup",
                       "prepend",
                       "remove",
                       "remove_at",
                       "set_accelerator",
                       "set_as_app_menu",
                       "set_as_help_menu_for_nsapp",
                       "set_as_window_menu",
                       "set_as_windows_menu_for_nsapp",
                       "set_checked",
                       "set_enabled",
                       "set_icon",
                       "set_text",
                       "text"});
    grant_all("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                       "resolve_directory"});
    grant_all("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                       "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                       "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
    grant_all("webview",
              {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
    grant_all("window",
              {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
               "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
               "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
               "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
               "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
               "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
               "scale_factor",       "scene_identifier",   "theme",           "title"});
    for (const auto* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
        set.allow_url(pattern);
    return set;
}

} // namespace brambledock::bridge
