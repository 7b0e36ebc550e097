// The PostgreSQL backend: one database shared by several server instances.
#pragma once

#include "server/database_connection.h"

#include <memory>
#include <string>

namespace brambledock::store {

// Connects with libpq to the URI (its password, if any, is never repeated in an error).
std::unique_ptr<Connection> open_postgresql_connection(const std::string& uri);

} // namespace brambledock::store
