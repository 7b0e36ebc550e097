// Every component command the page can reach, named once: the registration checks each
// component against this table, and the main window's permission set is made from it, so a
// command is neither registered without a line here nor granted without existing.
#pragma once

#include "bridge/component.h"
#include "bridge/permissions.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brambledock::commands {

enum class Access {
    // Registered by a component of this program (or the bridge's own "resources") and
    // granted to the main window.
    Page,
    // Registered, but no page may call it: the page never ends the program, nor opens a path.
    HostOnly,
    // A read-only default of the page library's built-in components: granted so that such a
    // call is answered "plugin … not found" rather than refused, answered by nothing here.
    PageLibraryDefault,
};

struct CommandEntry {
    std::string_view component;
    std::string_view command;
    Access access;
};

std::span<const CommandEntry> command_table();

// "plugin:<component>|<command>" for each entry granted to the main window.
std::vector<std::string> granted_commands();

// The set this program ships: every Page and PageLibraryDefault entry of the table granted to
// the window "main", and the opener limited to mailto:, tel:, http:// and https:// URLs.
bridge::PermissionSet main_window_permissions();

// The commands of `component` that the table does not list as registered (Page or HostOnly).
std::vector<std::string> unlisted_commands(const bridge::Component& component);

} // namespace brambledock::commands
