// The library folders on the `games` component: plugin:games|add_library_folder and
// |remove_library_folder (answering the settings as |settings does) and |move_game, which
// answers once the game is in its new folder. The settings' folder list is applied to the
// library here as well.
#pragma once

#include "bridge/component.h"
#include "games/game_library.h"
#include "games/player_settings.h"

#include <memory>

namespace brambledock::commands {

struct GameDownloads;

// The settings as the page reads them, with every library folder (the data folder's games
// first): {"path", "free": bytes | null, "games": [ids], "removable"}.
bridge::Json settings_answer(const games::PlayerSettings& settings, const games::GameLibrary& library);

// The folders the player added, as games roots, and where new games go.
void apply_library_folders(games::GameLibrary& library, const games::PlayerSettings& settings);

void add_folder_commands(bridge::Component& component, const std::shared_ptr<GameDownloads>& downloads);

} // namespace brambledock::commands
