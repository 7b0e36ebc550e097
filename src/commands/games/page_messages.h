// The JSON the page receives from the games component, built here from the library's plain
// values (commands.ts types the page's side of each shape).
#pragma once

#include "bridge/payload.h"
#include "games/game_library.h"

namespace brambledock::commands {

// GameOutcome: {"status"} and, by status, "reason" and "message" (failed), "version" and
// "size" (installed), "files" (damaged, repaired). Expects the fault and detail already taken
// to the edge's words and log (game_answer.h).
bridge::Json outcome_json(const games::Outcome& outcome);

// GameProgress: {"done", "total", "bytesPerSecond", "secondsLeft": n | null}.
bridge::Json progress_json(const games::Progress& progress);

} // namespace brambledock::commands
