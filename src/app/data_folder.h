// Where the web view keeps cookies, local storage and its cache.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brambledock::app {

// Reads one environment variable; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
std::optional<std::string> process_environment(std::string_view name);

// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when XDG_DATA_HOME is unset,
// empty or relative (the XDG rule). Fails when neither gives an absolute folder. On Windows:
// <local application-data folder>\<identifier>, the environment aside.
Result<std::filesystem::path> data_folder(const EnvironmentLookup& environment, std::string_view identifier);

} // namespace brambledock::app
