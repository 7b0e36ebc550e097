// Moving an installed game to another library folder, safe against the program ending at any
// moment: a small record in the data folder names the move first; the game is copied beside
// the new place, the copy checked against the game's record, put in place in one rename, and
// only then is the old copy set aside (one rename) and removed. The next start finishes or
// undoes a move the record still names, so one complete copy is always there and listed.
#pragma once

#include "games/game_failure.h"
#include "games/game_folders.h"

#include <filesystem>
#include <functional>

namespace brambledock::games {

// The points a move passes, in order; a test ends the move at each (the hook throws).
enum class MoveStep { Recorded, Copied, Verified, Switched, OldSetAside, Removed };
using MoveHook = std::function<void(MoveStep)>;

// "<data folder>/game-move.json": {"game": id, "from": path, "to": path} (UTF-8 games roots).
std::filesystem::path move_record_file(const std::filesystem::path& data_folder);

// Moves game `game_id` from `from` to `to` (both games roots). Refused when the game is not
// installed in `from`, is already in `to`, or `to` lacks the space; a copy that does not match
// the record is removed and the game stays where it was.
GameResult<Ok> move_game(const std::filesystem::path& record_file, const GameFolders& from,
                         const GameFolders& to, std::int64_t game_id, const MoveHook& hook = {});

enum class MoveEnding { None, Finished, Undone };
// What start-up does with a move the record still names: once the copy has taken its new
// place, the old one goes (finished); before, the copy goes (undone). Then the record goes.
MoveEnding finish_interrupted_move(const std::filesystem::path& record_file);

} // namespace brambledock::games
