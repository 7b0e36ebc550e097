// Creates the store's tables in a new database and refuses one made by a newer server.
#pragma once

#include "server/storage/database.h"

#include <cstdint>
#include <string>

namespace brambledock::store {

inline constexpr int schema_version = 3;

void apply_schema(Database& database);

// The version the database holds, read without writing (0: no schema yet).
std::int64_t stored_schema_version(Database& database);

// Opens (creating a missing SQLite file) a store database with its schema in place.
// `location`: a SQLite file's path or a PostgreSQL URI.
Database open_store_database(const std::string& location);

} // namespace brambledock::store
