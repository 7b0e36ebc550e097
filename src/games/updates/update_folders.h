// Where an update of a game keeps its work beside the game: each patch downloaded under a
// folder of its own, each step staged as a folder of its own in the partial folder, so that a
// crash at any moment leaves the installed copy as it was (or, once switched, the new one
// complete) and the next start can tell what to keep: the downloads, from which the update
// resumes, and not the staging, which is made again from them.
#pragma once

#include "games/game_folders.h"
#include "games/updates/update_offer.h"

#include <cstdint>
#include <filesystem>

namespace brambledock::games {

// Step `step`'s download, kept apart from the package's and the other steps'.
GameFolders patch_download_folders(const GameFolders& folders, std::int64_t game_id, std::size_t step);
std::filesystem::path staging_folder(const GameFolders& folders, std::int64_t game_id, std::size_t step);

// The bytes of the chain already downloaded (partial or whole).
std::uint64_t update_partial_bytes(const GameFolders& folders, const UpdateOffer& offer);

// Removes every download and staging folder of an update of the game.
void remove_update_leftovers(const GameFolders& folders, std::int64_t game_id);

// At start, before any game is looked at: a switch a crash cut short is finished (the staged
// copy was complete before it began) and every staging folder goes, as it is either an
// unfinished new version or the old one switched out. Downloads stay for the update to resume.
void tidy_interrupted_updates(const GameFolders& folders);

} // namespace brambledock::games
