// Which installed games have a newer version among the offers the page got from the store,
// and what taking it would download: the status the library shows beside each game.
#pragma once

#include "games/installed_record.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace brambledock::games {

// `offers`: the store's answers to "package" with "from", by game id. One entry per installed
// game offered a newer version: {"id", "installed", "offered", "route": "patches" |
// "package", "size"} (the bytes of the cheaper route). An offer that cannot be read, or that
// is not newer than what is installed, gives none.
nlohmann::ordered_json update_status(const std::vector<InstalledRecord>& installed,
                                     const std::map<std::int64_t, nlohmann::json>& offers);

} // namespace brambledock::games
