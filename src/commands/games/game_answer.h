// The words the page shows when installing or starting a game fails: French, chosen here for
// each fault a package can have, without a path of the player's machine. What the archive
// reader or the system said goes to the error output instead.
#pragma once

#include "games/game_library.h"

#include <ostream>
#include <string>
#include <string_view>

namespace brambledock::commands {

// What a game that is already being installed (reason "busy") answers.
inline constexpr std::string_view busy_text = "Ce jeu est déjà en cours d'installation";

// "Le paquet contient un lien qui sort du dossier du jeu" for "link_out"; nothing for a name
// it does not know.
std::string_view package_fault_text(std::string_view fault);

// The outcome as the page receives it: a package's fault put in words, a busy game's text
// given, the detail written to `log` (naming the game) and taken out.
games::Outcome outcome_for_page(games::Outcome outcome, std::int64_t game_id, std::ostream& log);

// The same for a failure answered at once (launching, uninstalling).
std::string failure_for_page(const games::GameFailure& failure, std::int64_t game_id, std::ostream& log);

} // namespace brambledock::commands
