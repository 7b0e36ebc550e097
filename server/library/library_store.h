// Which games each user owns, and purchases.
#pragma once

#include "server/storage/database.h"

#include <cstdint>
#include <vector>

namespace brambledock::store {

// Ids of the owned games that are still in the catalogue, by time of purchase.
std::vector<std::int64_t> owned_game_ids(Database& database, std::int64_t user_id);

struct Purchase {
    int added = 0;                     // games newly added to the library
    std::vector<std::int64_t> unknown; // ids that name no game; when any, nothing was added
};

// All or nothing, in one transaction: games already owned are skipped, and an id given
// twice counts once. Two purchases of the same game at once add it once.
Purchase buy_games(Database& database, std::int64_t user_id, const std::vector<std::int64_t>& game_ids,
                   std::int64_t now);

} // namespace brambledock::store
