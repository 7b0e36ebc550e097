// Every command the page can call, registered in one place: the program's own (`greet`,
// and the test commands of test builds), opener, process, app, updater, games and play.
// Each is an adapter in this folder over a library that knows nothing of the bridge.
#pragma once

#include "bridge/bridge.h"
#include "commands/games/download_commands.h"
#include "commands/games/games.h"
#include "commands/opener.h"
#include "commands/program_commands.h"
#include "commands/program_ending.h"
#include "games/game_library.h"
#include "play/play_sessions.h"
#include "update/updater.h"

#include <memory>

namespace brambledock::commands {

// What the commands work on.
struct CommandSources {
    ProgramEnding ending;
    std::shared_ptr<const update::Updater> updater;
    std::shared_ptr<games::GameLibrary> games; // none: no games component
    std::shared_ptr<GameDownloads> downloads;  // the queue and settings of the games component
    std::shared_ptr<const GamesFeedGate> games_feed = nullptr; // none: offers are not held to a games feed
    std::shared_ptr<play::PlaySessions> play;                  // none: no play component
    TestCommands test_commands = TestCommands::Exclude;
};

// Registers the commands, the opener's on `opener` and the games' folder opener on
// `open_folder`. Each component must match the command
// table (command_table.h): a command missing from it is a fault of this program, and stops
// it with the command's name (std::logic_error).
void register_commands(bridge::Bridge& bridge, const CommandSources& sources, DesktopOpener opener,
                       FolderOpener open_folder);

// The same on the desktop's own handlers (the default browser, file manager).
void register_all_commands(bridge::Bridge& bridge, const CommandSources& sources);

} // namespace brambledock::commands
