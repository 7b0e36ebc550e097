// The catalogue in the database. Records are stored as the JSON text that is answered,
// ids included, so listing the catalogue parses nothing.
#pragma once

#include "server/core/json_body.h"
#include "server/storage/database.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brambledock::store {

// The JSON array of every record, in display order (creation order).
std::string catalog_json(Database& database);
// The catalogue's version, which every write to it moves (a trigger does, in the database).
std::int64_t catalog_version(Connection& connection);

// The stored record, with its new id. The record must have passed validate_game_record.
Json create_game(Database& database, const Json& record, std::int64_t now);
// The stored record, or nothing when there is no game with that id.
std::optional<Json> update_game(Database& database, std::int64_t id, const Json& record, std::int64_t now);
bool delete_game(Database& database, std::int64_t id);
std::int64_t count_games(Database& database);

} // namespace brambledock::store
