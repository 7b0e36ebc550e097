// An update of an installed game run as the game's transfer in the library, so that it obeys
// what installs obey (the queue's slot, the bandwidth limit, pause, cancel, the figures of
// games|status): the cheaper route, the chain of patches or the full package (also when the
// patches do not fit the installed files, with the reason as the outcome's notice), and the
// switch through the gate, which waits for a running game to end.
#pragma once

#include "games/downloads/download_scheduler.h"
#include "games/game_library.h"

#include <memory>
#include <string>

namespace brambledock::patching {

// Starts updates of `library`'s games; `platform` is this program's ("linux-x86_64"). An
// update whose version is installed already (a crash after the switch) ends at once as done,
// its leftovers removed.
games::UpdateStarter update_starter(std::shared_ptr<games::GameLibrary> library, games::SwitchGate gate,
                                    std::string platform);

} // namespace brambledock::patching
