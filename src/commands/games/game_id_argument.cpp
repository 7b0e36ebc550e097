/*
 * Reads `id` as a 64-bit integer and refuses 0 and negative values with an error that names the
 * command.
 */
#include "commands/games/game_id_argument.h"

#include "bridge/command_error.h"

namespace brambledock::commands {

std::int64_t game_id_argument(const bridge::Arguments& args) {
    const auto id = args.get<std::int64_t>("id");
    if (id <= 0) {
        throw bridge::CommandError("invalid args `id` for command `" + args.command() +
                                   "`: a game id is expected");
    }
    return id;
}

} // namespace brambledock::commands
