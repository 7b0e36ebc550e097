// The `play` component of the command bridge: plugin:play|status, |stop and |watch, thin
// adapters over PlaySessions. "Jouer" itself is plugin:games|launch, which starts the game
// through the sessions, so that every game the store starts is watched.
#pragma once

#include "bridge/component.h"
#include "games/game_library.h"
#include "play/play_sessions.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace brambledock::commands {

// watch hands its "onEvent" channel every change of a game's state, as status lists it;
// a later watch (the page loaded again) takes the place of the earlier one.
bridge::Component make_play_component(std::shared_ptr<play::PlaySessions> play);

// The sessions as the program keeps them: "<data folder>/play". A test build's `grace`
// replaces the sessions' own.
std::shared_ptr<play::PlaySessions>
start_play_sessions(const std::filesystem::path& data_folder,
                    std::optional<std::chrono::milliseconds> grace = std::nullopt);

// The game library's launcher: through the sessions.
games::Launcher launch_through(std::shared_ptr<play::PlaySessions> play);

// An update's switch: once the game no longer runs, its start held off meanwhile.
games::SwitchGate switch_after_play(std::shared_ptr<play::PlaySessions> play);

} // namespace brambledock::commands
