// The demonstration catalogue that `seed` writes into an empty store.
#pragma once

#include "server/core/json_body.h"

#include <vector>

namespace brambledock::store {

// Records without ids, in display order; the first is the featured game.
std::vector<Json> seed_games();

} // namespace brambledock::store
