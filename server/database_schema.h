// Creates the store's tables in a new database and refuses one made by a newer server.
#pragma once

#include "server/database.h"

#include <filesystem>

namespace brambledock::store {

inline constexpr int schema_version = 1;

void apply_schema(Database& database);

// Opens (creating if missing) a store database with its schema in place.
Database open_store_database(const std::filesystem::path& path);

} // namespace brambledock::store
