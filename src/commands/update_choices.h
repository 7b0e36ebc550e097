// The player's side of the `updater` component: plugin:updater|skip_version {rid} keeps the
// offered version as skipped (refused for a critical release), and plugin:updater|feed_status
// answers how fresh the signed feed is: null when the build does not require one, otherwise
// {"verifiedAt", "uncheckedSince"} in Unix seconds, either null.
#pragma once

#include "bridge/component.h"
#include "update/updater.h"

#include <memory>

namespace brambledock::commands {

void add_update_choice_commands(bridge::Component& component, std::shared_ptr<const update::Updater> updater);

} // namespace brambledock::commands
