// Command names: the program's own are plain ("greet"); a component's are
// "plugin:" + component + "|" + command ("plugin:updater|check").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brambledock::bridge {

struct PluginCommandName {
    std::string component;
    std::string command;
};

inline constexpr std::string_view plugin_prefix = "plugin:";

[[nodiscard]] inline bool is_plugin_command(std::string_view name) {
    return name.starts_with(plugin_prefix);
}

// The component and command of a plug-in command name; nullopt when the name has no bar
// (such a name is granted to nobody, so it never gets further than the permission check).
[[nodiscard]] std::optional<PluginCommandName> split_plugin_command(std::string_view name);

[[nodiscard]] std::string plugin_command_name(std::string_view component, std::string_view command);

} // namespace brambledock::bridge
