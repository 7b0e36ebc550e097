/*
 * Brings a store database to the current schema inside one write transaction: user_version 0,
 * which SQLite reports for a new file, gets the tables and version 1, and a version above
 * schema_version is refused.
 */
#include "server/database_schema.h"

#include "schema_sql.h"

#include <cstdint>
#include <string>

namespace brambledock::store {

void apply_schema(Database& database) {
    // Taken before the version is read, so two processes opening a new file cannot both see 0 and
    // create the tables.
    WriteTransaction transaction(database);
    std::int64_t version = 0;
    {
        auto query = database.query("PRAGMA user_version");
        if (query.next()) {
            version = query.integer(0);
        }
    }
    if (version > schema_version) {
        throw StoreError::internal("the database was made by a newer brambledock-store (schema " +
                                   std::to_string(version) + ")");
    }
    if (version == 0) {
        database.execute_script(schema_sql);
        database.execute_script("PRAGMA user_version = 1");
    }
    transaction.commit();
}

Database open_store_database(const std::filesystem::path& path) {
    auto database = Database::open(path, Database::Create::IfMissing);
    apply_schema(database);
    return database;
}

} // namespace brambledock::store
