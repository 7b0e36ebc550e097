// Named moments of an update (downloaded, applied, switched, tidied), so that a test can end
// the program at each of them and show that what a crash leaves is always one whole version.
// Nothing watches them in the program itself.
#pragma once

#include <string_view>

namespace brambledock::patching {

using CheckpointObserver = void (*)(std::string_view point);

// One observer for the process; null stops observing.
void observe_update_checkpoints(CheckpointObserver observer);

// Tells the observer, if any, that the update reached `point`.
void update_checkpoint(std::string_view point);

} // namespace brambledock::patching
