// The "id" argument of the games, queue and play commands: a store game id, above 0.
#pragma once

#include "bridge/arguments.h"
#include "bridge/command_error.h"

#include <cstdint>

namespace brambledock::commands {

inline std::int64_t game_id(const bridge::Arguments& args) {
    const auto id = args.get<std::int64_t>("id");
    if (id <= 0) {
        throw bridge::CommandError("invalid args `id` for command `" + args.command() +
                                   "`: a game id is expected");
    }
    return id;
}

} // namespace brambledock::commands
