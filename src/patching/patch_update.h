// Updating an installed game along a chain of patches: each patch downloaded with the rules
// of packages (resumable, https, caps, stall limit, pause and cancel), its signature and
// comment checked before a byte of it is read, applied into a staging folder beside the game,
// and the last staged version switched in one step with its record. The installed version is
// untouched, and playable, until that switch.
#pragma once

#include "games/game_folders.h"
#include "games/game_library.h"
#include "games/installed_record.h"
#include "games/package_download.h"
#include "games/updates/update_offer.h"

#include <functional>
#include <string>

namespace brambledock::patching {

struct PatchUpdateSettings {
    games::TransferSettings transfer;
    std::string games_pubkey; // Base64 of the minisign public-key text
    std::string platform;     // this program's ("linux-x86_64")
};

struct PatchUpdateFailure {
    games::GameFailure failure; // French text for the player
    // The installed files or the patch's result were not what the patch expects: the full
    // package would still do.
    bool use_package = false;
};

template <class T> using PatchUpdateResult = Result<T, PatchUpdateFailure>;

// `offer.patches` must start at the installed version. Refused before a byte is fetched or
// staged when the disk cannot hold the rest of the downloads or the files the staged copy
// writes. Paused, or a transfer that failed (lost connection, stall): the downloaded patches
// stay for the next attempt (also when paused while waiting for the game to end); cancelled
// or refused: everything of the update goes. On
// success the game's folder holds the new version and its record.
PatchUpdateResult<games::InstalledRecord>
update_with_patches(const games::GameFolders& folders, const games::UpdateOffer& offer,
                    const PatchUpdateSettings& settings, const games::StopFlag& stop,
                    const games::ProgressSink& on_progress, const games::SwitchGate& gate = nullptr);

} // namespace brambledock::patching
