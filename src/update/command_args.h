// JSON arguments of the update commands, read into the library's option types, so the command
// layer stays a thin adapter: arguments in, library call, answer or error text out.
#pragma once

#include "common/result.h"
#include "update/check.h"
#include "update/updater.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brambledock::update {

// An argument the JSON reader could not read: its name and the reader's description of the
// mismatch. The command layer wraps it in its "invalid args `…` for command `…`: " text.
struct ArgumentError {
    std::string argument;
    std::string description;
};

// `plugin:updater|check`: "headers" ([[name, value], …]), "timeout" (milliseconds), "proxy",
// "target", "allowDowngrades"; each optional, null reads as absent.
Result<CheckOptions, ArgumentError> check_options_from_json(const nlohmann::json& arguments);

// `plugin:updater|download` and `…|download_and_install`: "headers", "timeout",
// "restartAfterInstall" ("rid" and "onEvent" are the command layer's).
Result<DownloadOptions, ArgumentError> download_options_from_json(const nlohmann::json& arguments);

// `plugin:updater|install`: the optional "restartAfterInstall".
Result<std::optional<bool>, ArgumentError> restart_after_install_from_json(const nlohmann::json& arguments);

} // namespace brambledock::update
