// The `id` argument of every command that acts on one game: a store's game id, above 0.
#pragma once

#include "bridge/arguments.h"

#include <cstdint>

namespace brambledock::commands {

// Throws the bridge's `invalid args` error when `id` is missing, not a number or not above 0.
std::int64_t game_id_argument(const bridge::Arguments& args);

} // namespace brambledock::commands
