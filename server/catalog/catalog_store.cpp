/*
 * Reads and writes the games table, where a row holds one game as JSON text. Creating and updating
 * both put the id into the record before storing its text, so the listing can join the stored
 * texts without parsing them. Nothing here checks a record's members.
 */
#include "server/catalog/catalog_store.h"

#include "server/catalog/game_record.h"

namespace brambledock::store {

std::string catalog_json(Database& database) {
    std::string out = "[";
    auto query = database.query("SELECT record FROM games ORDER BY id");
    bool first = true;
    while (query.next()) {
        // Rows {"id":1} and {"id":2} give [{"id":1},{"id":2}]; an empty table gives [].
        if (!first) {
            out += ',';
        }
        first = false;
        out += query.text_view(0);
    }
    out += ']';
    return out;
}

std::int64_t catalog_version(Connection& connection) {
    Query query(&connection.prepare("SELECT version FROM catalog_state"));
    return query.next() ? query.integer(0) : 0;
}

Json create_game(Database& database, const Json& record, std::int64_t now) {
    WriteTransaction transaction(database);
    // The id is the row's, and the stored text carries it: reserve the row first.
    std::int64_t id = 0;
    {
        // The inner block ends this query before the update runs on the same database. The
        // placeholder '{}' is committed only after the real record has replaced it.
        auto inserted =
            database.query("INSERT INTO games (record, updated_at) VALUES ('{}', ?) RETURNING id", now);
        if (!inserted.next()) {
            throw StoreError::internal("the new game has no id");
        }
        id = inserted.integer(0);
    }
    auto stored = with_game_id(record, id);
    database.execute("UPDATE games SET record = ? WHERE id = ?", stored.dump(), id);
    transaction.commit();
    return stored;
}

std::optional<Json> update_game(Database& database, std::int64_t id, const Json& record, std::int64_t now) {
    auto stored = with_game_id(record, id);
    database.execute("UPDATE games SET record = ?, updated_at = ? WHERE id = ?", stored.dump(), now, id);
    // Must directly follow the update, whose row count it reads.
    if (database.changes() == 0) {
        return std::nullopt;
    }
    return stored;
}

bool delete_game(Database& database, std::int64_t id) {
    database.execute("DELETE FROM games WHERE id = ?", id);
    return database.changes() > 0;
}

std::int64_t count_games(Database& database) {
    auto query = database.query("SELECT count(*) FROM games");
    return query.next() ? query.integer(0) : 0;
}

} // namespace brambledock::store
