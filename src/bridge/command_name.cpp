/*
 * Splits and builds component command names; the two functions undo each other as long as the
 * component part holds no bar.
 */
#include "bridge/command_name.h"

namespace brambledock::bridge {

std::optional<PluginCommandName> split_plugin_command(std::string_view name) {
    if (!is_plugin_command(name))
        return std::nullopt;
    name.remove_prefix(plugin_prefix.size());
    // The first bar decides: "plugin:a|b|c" gives component "a" and command "b|c". Either part may
    // come out empty.
    const auto bar = name.find('|');
    if (bar == std::string_view::npos)
        return std::nullopt;
    return PluginCommandName{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

std::string plugin_command_name(std::string_view component, std::string_view command) {
    std::string name(plugin_prefix);
    name += component;
    name += '|';
    name += command;
    return name;
}

} // namespace brambledock::bridge
