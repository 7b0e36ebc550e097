// "/api/games.php": anyone reads the catalogue; administrators create, update and delete.
#include "server/api/routes.h"
#include "server/catalog/catalog_store.h"
#include "server/catalog/game_record.h"
#include "server/http/files/content_coding.h"

namespace brambledock::store {

namespace {

constexpr const char* list_path = R"(/api/games\.php)";
// The group captures a single path segment: "/api/games.php/12" gives "12" as matches[1].
constexpr const char* record_path = R"(/api/games\.php/([^/]+))";

Json read_game_record(const Request& request) {
    auto record = read_json_object(request);
    if (auto valid = validate_game_record(record); !valid) {
        throw StoreError(400, valid.error());
    }
    return record;
}

// A segment that is not an id gets the same 404 as a game that does not exist.
std::int64_t record_id(const Request& request) {
    const auto id = parse_id(request.matches[1]);
    if (!id) {
        throw StoreError(404, "Jeu introuvable");
    }
    return *id;
}

} // namespace

// The handlers capture the context by reference, so it must outlive the router.
void add_catalog_routes(Router& router, ApiContext& context) {
    // The kept answer: 304 when the client's copy is current, else the coding it prefers.
    // no-cache: a client may keep it but asks again each time, so a write shows at once.
    router.get(list_path, [&](const Request& request, Response& response) {
        // ETag and body come from this one answer, so they agree even if a write invalidates the
        // cache meanwhile. The headers are set before the comparison so that a 304 carries them
        // too.
        const auto answer = context.catalog().current();
        response.set_header("ETag", answer->etag);
        response.set_header("Cache-Control", "no-cache");
        response.set_header("Vary", "Accept-Encoding");
        if (answer->matches(request.header("If-None-Match"))) {
            response.status = 304;
            return;
        }
        const auto coding = preferred_coding(request.header("Accept-Encoding"));
        response.status = 200;
        response.content_type = "application/json; charset=utf-8";
        if (coding != Coding::Identity) {
            response.set_header("Content-Encoding", std::string(coding_name(coding)));
        }
        response.shared_body = answer->bytes(coding);
    });

    router.post(list_path, [&](const Request& request, Response& response) {
        // Checked before the body is read: a caller without the rights gets 401 or 403, not a
        // validation message.
        context.require_admin(request);
        const auto record = read_game_record(request);
        // The id may be absent or 0; a body with id 7 is refused, not stored under another number.
        if (const auto id = record.find("id"); id != record.end() && *id != 0) {
            throw StoreError(400, "Champ « id » : 0 attendu pour un nouveau jeu");
        }
        auto database = context.database();
        const auto created = create_game(*database, record, context.now());
        // Must follow the write: invalidated earlier, the cache could be refilled with the old
        // list by a reader in between.
        context.catalog().invalidate();
        send_json(response, 201, created);
    });

    router.put(record_path, [&](const Request& request, Response& response) {
        context.require_admin(request);
        const auto id = record_id(request);
        const auto record = read_game_record(request);
        // The path decides which game is updated. A body may leave the id out, but a PUT to 5 with
        // id 6 in the body is refused before the database is touched.
        if (const auto body_id = record.find("id"); body_id != record.end() && *body_id != id) {
            throw StoreError(400, "Champ « id » : ne correspond pas à l'adresse");
        }
        auto database = context.database();
        const auto stored = update_game(*database, id, record, context.now());
        // Comes before the check for a missing game, so a PUT to an unknown id invalidates the
        // cache as well.
        context.catalog().invalidate();
        if (!stored) {
            throw StoreError(404, "Jeu introuvable");
        }
        send_json(response, 200, *stored);
    });

    router.remove(record_path, [&](const Request& request, Response& response) {
        context.require_admin(request);
        const auto id = record_id(request);
        auto database = context.database();
        // False when there was nothing to delete, so repeating a successful DELETE answers 404.
        const bool deleted = delete_game(*database, id);
        context.catalog().invalidate();
        if (!deleted) {
            throw StoreError(404, "Jeu introuvable");
        }
        send_json(response, 200, Json{{"deleted", id}});
    });
}

} // namespace brambledock::store
