#include "commands/all_commands.h"

#include "bridge/permissions.h"
#include "commands/app_info.h"
#include "commands/games.h"
#include "commands/opener.h"
#include "commands/play.h"
#include "commands/process.h"
#include "commands/updater.h"
#include "platform/shell/desktop_open.h"

namespace brambledock::commands {

void register_all_commands(bridge::Bridge& bridge, const CommandSources& sources) {
    bridge.set_program_commands(make_program_commands(sources.test_commands));
    bridge.register_component(
        make_opener_component(bridge::main_window_permissions(), DesktopOpener{
                                                                     platform::open_uri_with_default_handler,
                                                                     platform::open_path_with_default_handler,
                                                                     platform::reveal_in_file_manager,
                                                                 }));
    bridge.register_component(make_process_component(sources.ending));
    bridge.register_component(make_app_component(app_info_of(this_build())));
    bridge.register_component(make_updater_component(sources.updater));
    if (sources.games)
        bridge.register_component(
            make_games_component(sources.games, platform::open_folder_in_file_manager, sources.downloads));
    if (sources.play)
        bridge.register_component(make_play_component(sources.play));
}

} // namespace brambledock::commands
