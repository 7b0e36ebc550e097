// "/api/games.php": anyone reads the catalogue; administrators create, update and delete.
#include "server/catalog_store.h"
#include "server/game_record.h"
#include "server/routes.h"

namespace brambledock::store {

namespace {

// The raw string keeps the backslash, so the dot matches a literal dot and not any character.
constexpr const char* list_path = R"(/api/games\.php)";
// Captures one path segment, read back as matches[1]: /api/games.php/12 gives "12", and a further
// slash does not match.
constexpr const char* record_path = R"(/api/games\.php/([^/]+))";

// A record that fails validation becomes a 400 answer carrying the validator's French text.
Json read_game_record(const Request& request) {
    auto record = read_json_object(request);
    if (auto valid = validate_game_record(record); !valid) {
        throw StoreError(400, valid.error());
    }
    return record;
}

// An id that cannot be parsed gets the same 404 as an id no game has.
std::int64_t record_id(const Request& request) {
    const auto id = parse_id(request.matches[1]);
    if (!id) {
        throw StoreError(404, "Jeu introuvable");
    }
    return *id;
}

} // namespace

// The handlers hold the context by reference, so it must outlive the router's use of them.
void add_catalog_routes(Router& router, ApiContext& context) {
    router.get(list_path, [&](const Request&, Response& response) {
        auto database = context.database();
        send_json_text(response, 200, catalog_json(*database));
    });

    router.post(list_path, [&](const Request& request, Response& response) {
        // Comes before the body is read, so the administrator check does not depend on what was
        // sent.
        context.require_admin(request);
        const auto record = read_game_record(request);
        // A new game may omit the id or send 0. Any other value is refused, because the database
        // assigns the id.
        if (const auto id = record.find("id"); id != record.end() && *id != 0) {
            throw StoreError(400, "Champ « id » : 0 attendu pour un nouveau jeu");
        }
        auto database = context.database();
        send_json(response, 201, create_game(*database, record, context.now()));
    });

    router.put(record_path, [&](const Request& request, Response& response) {
        context.require_admin(request);
        const auto id = record_id(request);
        const auto record = read_game_record(request);
        // The body may leave the id out, but one that is present must agree: id 13 sent to the
        // path ending in 12 is answered with 400.
        if (const auto body_id = record.find("id"); body_id != record.end() && *body_id != id) {
            throw StoreError(400, "Champ « id » : ne correspond pas à l'adresse");
        }
        auto database = context.database();
        const auto stored = update_game(*database, id, record, context.now());
        if (!stored) {
            throw StoreError(404, "Jeu introuvable");
        }
        send_json(response, 200, *stored);
    });

    router.remove(record_path, [&](const Request& request, Response& response) {
        context.require_admin(request);
        const auto id = record_id(request);
        auto database = context.database();
        // Deleting the same game twice gives 200 and then 404.
        if (!delete_game(*database, id)) {
            throw StoreError(404, "Jeu introuvable");
        }
        send_json(response, 200, Json{{"deleted", id}});
    });
}

} // namespace brambledock::store
