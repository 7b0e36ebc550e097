#include "server/storage/database_schema.h"

#include "schema_sql.h"

#include <cstdint>
#include <string>

namespace brambledock::store {

namespace {

// Step n takes a database from version n to n + 1, one list per backend; both lists have
// schema_version steps.
constexpr const char* const sqlite_steps[schema_version] = {schema_sql, schema_catalog_version_sql,
                                                            schema_game_patches_sql};
constexpr const char* const postgresql_steps[schema_version] = {
    schema_postgresql_sql, schema_catalog_version_postgresql_sql, schema_game_patches_postgresql_sql};

// SQLite keeps the version in the file's header, PostgreSQL in a table of its own.
std::int64_t read_version(Database& database) {
    if (database.backend() == Backend::Sqlite) {
        auto query = database.query("PRAGMA user_version");
        return query.next() ? query.integer(0) : 0;
    }
    database.execute("CREATE TABLE IF NOT EXISTS brambledock_schema (version integer NOT NULL)");
    auto query = database.query("SELECT coalesce(max(version), 0) FROM brambledock_schema");
    return query.next() ? query.integer(0) : 0;
}

void write_version(Database& database, int version) {
    if (database.backend() == Backend::Sqlite) {
        // A pragma takes no parameter; the version is our own constant.
        database.execute_script(("PRAGMA user_version = " + std::to_string(version)).c_str());
        return;
    }
    database.execute("DELETE FROM brambledock_schema");
    database.execute("INSERT INTO brambledock_schema (version) VALUES (?)", version);
}

} // namespace

void apply_schema(Database& database) {
    // A write transaction: two instances starting at once on a new PostgreSQL database
    // take turns, and the second finds the schema in place.
    WriteTransaction transaction(database);
    const auto version = read_version(database);
    if (version > schema_version) {
        throw StoreError::internal("the database was made by a newer brambledock-store (schema " +
                                   std::to_string(version) + ")");
    }
    if (version < schema_version) {
        const auto* steps = database.backend() == Backend::Sqlite ? sqlite_steps : postgresql_steps;
        for (auto step = version; step < schema_version; ++step) {
            database.execute_script(steps[step]);
        }
        write_version(database, schema_version);
    }
    transaction.commit();
}

std::int64_t stored_schema_version(Database& database) {
    if (database.backend() == Backend::Sqlite) {
        auto query = database.query("PRAGMA user_version");
        return query.next() ? query.integer(0) : 0;
    }
    auto table = database.query("SELECT to_regclass('brambledock_schema') IS NOT NULL");
    if (!table.next() || table.text_view(0) != "t") {
        return 0;
    }
    auto query = database.query("SELECT coalesce(max(version), 0) FROM brambledock_schema");
    return query.next() ? query.integer(0) : 0;
}

Database open_store_database(const std::string& location) {
    auto database = Database::open(location, Database::Create::IfMissing);
    apply_schema(database);
    return database;
}

} // namespace brambledock::store
