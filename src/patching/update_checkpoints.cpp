/*
 * Holds the process's observer in an atomic pointer, so that it can be set on one thread while an
 * update runs on another.
 */
#include "patching/update_checkpoints.h"

#include <atomic>

namespace brambledock::patching {

namespace {
std::atomic<CheckpointObserver> checkpoint_observer{nullptr};
}

void observe_update_checkpoints(CheckpointObserver observer) {
    checkpoint_observer = observer;
}

void update_checkpoint(std::string_view point) {
    // Loaded once, so the pointer tested is the one called.
    if (const auto observer = checkpoint_observer.load()) {
        observer(point);
    }
}

} // namespace brambledock::patching
