// The `games` component of the command bridge: plugin:games|status, |install, |resume,
// |pause, |cancel, |launch, |verify, |uninstall and |open_folder, thin adapters over
// GameLibrary. The page hands over the store's package answer (the host has no session);
// the host believes of it only what the package's signature says.
#pragma once

#include "bridge/component.h"
#include "games/game_library.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace brambledock::commands {

using FolderOpener = std::function<Result<Ok>(const std::filesystem::path&)>;

// install, resume and verify answer when they end, from a thread of their own; progress
// goes to their "onProgress" channel as {"done", "total", "bytesPerSecond", "secondsLeft"}.
// With `downloads`, installs and resumes wait their turn in its queue.
// With `games_feed`, installs, resumes and updates are first held to the signed games feed.
struct GameDownloads;
class GamesFeedGate;
bridge::Component make_games_component(std::shared_ptr<games::GameLibrary> library, FolderOpener open_folder,
                                       std::shared_ptr<GameDownloads> downloads = nullptr,
                                       std::shared_ptr<const GamesFeedGate> games_feed = nullptr);

// The library as the program starts it: "<data folder>/games", this build's games key,
// download cap and transport rule, games started by `launcher`. A test build's `stall_limit`
// replaces the transfer's own.
std::shared_ptr<games::GameLibrary>
start_game_library(const std::filesystem::path& data_folder, games::Launcher launcher,
                   std::optional<std::chrono::milliseconds> stall_limit = std::nullopt);

} // namespace brambledock::commands
