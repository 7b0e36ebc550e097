// The download queue and the player's settings on the `games` component: plugin:games|queue,
// |queue_move, |retry, |settings and |set_settings. Installs and resumes go through the queue
// as well (commands/games.cpp hands them over).
#pragma once

#include "bridge/component.h"
#include "games/downloads/download_scheduler.h"
#include "games/player_settings.h"

#include <filesystem>
#include <memory>

namespace brambledock::commands {

struct GameDownloads {
    std::shared_ptr<games::DownloadScheduler> queue;
    std::shared_ptr<games::SettingsFile> settings;
    std::shared_ptr<games::GameLibrary> library;
};

// "<data folder>/downloads.json" and "<data folder>/settings.json": the settings are applied
// (limit, slots) before the queue left by the last run starts again. Updates in the queue
// switch a game through `gate` (which waits for it to end when it runs).
std::shared_ptr<GameDownloads> start_downloads(const std::shared_ptr<games::GameLibrary>& library,
                                               const std::filesystem::path& data_folder,
                                               games::SwitchGate gate = nullptr);

void add_download_commands(bridge::Component& component, const std::shared_ptr<GameDownloads>& downloads);

} // namespace brambledock::commands
