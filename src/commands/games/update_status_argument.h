// games|status with the page's offers: {"offers": {"<id>": <the store's package answer with
// "from">}} adds "updates", the installed games that have a newer version (games/update_status.h).
#pragma once

#include "bridge/arguments.h"
#include "bridge/payload.h"
#include "games/game_folders.h"

namespace brambledock::commands {

// Adds "updates" to `status` when the arguments carry "offers"; an id that is not a number
// or an offer that cannot be read is left out rather than refusing the whole status.
void add_update_status(bridge::Json& status, const bridge::Arguments& args,
                       const games::GameFolders& folders);

} // namespace brambledock::commands
