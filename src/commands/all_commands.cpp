/*
 * Registers the commands with the platform's real handlers, which fill DesktopOpener by position,
 * so address, path and reveal must stay in that order.
 */
#include "commands/all_commands.h"

#include "platform/shell/desktop_open.h"

namespace brambledock::commands {

void register_all_commands(bridge::Bridge& bridge, const CommandSources& sources) {
    register_commands(bridge, sources,
                      DesktopOpener{
                          platform::open_uri_with_default_handler,
                          platform::open_path_with_default_handler,
                          platform::reveal_in_file_manager,
                      },
                      platform::open_folder_in_file_manager);
}

} // namespace brambledock::commands
