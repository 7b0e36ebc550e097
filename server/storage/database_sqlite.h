// The SQLite backend: a store on one machine, in one file.
#pragma once

#include "server/storage/database_connection.h"

#include <filesystem>
#include <memory>

namespace brambledock::store {

// Opens the file in WAL mode with foreign keys on and a busy timeout, so that a second
// process (the command line while the server runs) can write too. synchronous = FULL:
// a commit is on disk (the log synced) before it returns, so an answered purchase
// survives a power loss, not only the death of the process.
std::unique_ptr<Connection> open_sqlite_connection(const std::filesystem::path& path, CreateFile create);

} // namespace brambledock::store
