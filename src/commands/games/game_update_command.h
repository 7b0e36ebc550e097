// games|update: {"id", "offer": the store's package answer with "from"} and an "onProgress"
// channel. The update waits its turn in the download queue beside installs (pause, cancel,
// resume and the restart of the program as for them) and takes the cheaper route: the chain
// of patches, or the full package when the chain is not smaller or cannot be used on the
// installed files (the answer's "notice" then says why). Answers {"status": "updated",
// "version", "route", "notice"?} or an install's outcome.
#pragma once

#include "bridge/component.h"
#include "games/downloads/download_scheduler.h"
#include "games/game_library.h"

#include <memory>

namespace brambledock::commands {

// Without `queue` (tests of the bare component) the update starts at once.
void add_update_command(bridge::Component& component, std::shared_ptr<games::GameLibrary> library,
                        std::shared_ptr<games::DownloadScheduler> queue);

} // namespace brambledock::commands
