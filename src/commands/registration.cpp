/*
 * Assembles the program's commands and hands them to the bridge. Components pass through
 * register_listed, which checks them against the command table, while the plain-named program
 * commands are set directly. Games and play are registered only when the sources provide them.
 */
#include "commands/all_commands.h"
#include "commands/app_info.h"
#include "commands/command_table.h"
#include "commands/games/games.h"
#include "commands/games/play.h"
#include "commands/process.h"
#include "commands/updater.h"

#include <stdexcept>

namespace brambledock::commands {
namespace {

void register_listed(bridge::Bridge& bridge, bridge::Component component) {
    // Checked before the move, while the component still holds its commands. The exception names
    // just the first unlisted one.
    if (const auto unlisted = unlisted_commands(component); !unlisted.empty())
        throw std::logic_error("command not in the command table: " + unlisted.front());
    bridge.register_component(std::move(component));
}

} // namespace

void register_commands(bridge::Bridge& bridge, const CommandSources& sources, DesktopOpener opener,
                       FolderOpener open_folder) {
    bridge.set_program_commands(make_program_commands(sources.test_commands));
    // The opener gets the main window's permissions as its URL scope.
    register_listed(bridge, make_opener_component(main_window_permissions(), std::move(opener)));
    register_listed(bridge, make_process_component(sources.ending));
    register_listed(bridge, make_app_component(app_info_of(this_build())));
    register_listed(bridge, make_updater_component(sources.updater));
    if (sources.games)
        register_listed(bridge, make_games_component(sources.games, std::move(open_folder), sources.downloads,
                                                     sources.games_feed));
    if (sources.play)
        register_listed(bridge, make_play_component(sources.play));
}

} // namespace brambledock::commands
