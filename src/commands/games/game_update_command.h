// games|update: {"id", "offer": the store's package answer with "from"} and an "onProgress"
// channel. The cheaper route is taken: the chain of patches (patching/patch_update.h), or the
// full package through the library's install when the chain is not smaller. When the patches
// cannot be used on the installed files, the full package is installed instead and the answer's
// "notice" says why. Answers {"status": "updated", "version", "route", "notice"?} or an install's
// outcome. Linux only, as the patch applier is.
#pragma once

#include "bridge/component.h"
#include "games/game_library.h"
#include "games/package_download.h"

#include <map>
#include <memory>
#include <mutex>

namespace brambledock::commands {

// The updates along patches under way, so that games|pause and |cancel reach them.
class GameUpdates {
public:
    std::shared_ptr<games::StopFlag> start(std::int64_t game_id);
    void finish(std::int64_t game_id);
    // False when no update of the game runs.
    bool stop(std::int64_t game_id, games::StopRequest why);

private:
    std::mutex m_mutex;
    std::map<std::int64_t, std::shared_ptr<games::StopFlag>> m_running;
};

void add_update_command(bridge::Component& component, std::shared_ptr<games::GameLibrary> library,
                        std::shared_ptr<GameUpdates> updates);

} // namespace brambledock::commands
