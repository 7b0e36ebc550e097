/*
 * Lists the games a user owns and records purchases. buy_games makes two passes inside one write
 * transaction: it looks up each id first and starts inserting only when none was unknown.
 */
#include "server/library/library_store.h"

#include <algorithm>

namespace brambledock::store {

std::vector<std::int64_t> owned_game_ids(Database& database, std::int64_t user_id) {
    std::vector<std::int64_t> ids;
    // One purchase gives all its games the same acquired_at, so game_id settles their order.
    auto query = database.query("SELECT o.game_id FROM owned_games o JOIN games g ON g.id = o.game_id "
                                "WHERE o.user_id = ? ORDER BY o.acquired_at, o.game_id",
                                user_id);
    while (query.next()) {
        ids.push_back(query.integer(0));
    }
    return ids;
}

Purchase buy_games(Database& database, std::int64_t user_id, const std::vector<std::int64_t>& game_ids,
                   std::int64_t now) {
    Purchase purchase;
    WriteTransaction transaction(database);
    for (const auto id : game_ids) {
        auto query = database.query("SELECT 1 FROM games WHERE id = ?", id);
        // An unknown id given twice is reported once: {9, 9} gives unknown = {9}.
        if (!query.next() &&
            std::find(purchase.unknown.begin(), purchase.unknown.end(), id) == purchase.unknown.end()) {
            purchase.unknown.push_back(id);
        }
    }
    if (!purchase.unknown.empty()) {
        return purchase; // rolled back: nothing was written
    }
    for (const auto id : game_ids) {
        database.execute("INSERT INTO owned_games (user_id, game_id, acquired_at) VALUES (?, ?, ?) "
                         "ON CONFLICT DO NOTHING",
                         user_id, id, now);
        // A row skipped by the conflict clause adds 0, so the count covers new games only.
        purchase.added += database.changes();
    }
    transaction.commit();
    return purchase;
}

} // namespace brambledock::store
